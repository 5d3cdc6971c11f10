/*
 * Lets the user choose which kind of mail account to add. Two picture buttons with a line between
 * them sit in a white form, with a Cancel button below. Each button sends its action to this view,
 * whose handler passes the choice to the delegate as a number. The delegate is locked for each
 * call, and a click does nothing once it is gone.
 */
#include "app/shell/welcome/pick_provider_view.h"

#include "app/controls/named_images.h"
#include "app/controls/view_geometry.h"
#include "ui/kit/bundle.h"

namespace kestrun {
namespace {

std::shared_ptr<KTButton> providerButton(const char* imageName, kui::Responder* target, const char* action) {
  auto button = std::make_shared<KTButton>();
  // Without the named image the button is still made and still works, only with no picture.
  if (ImageRef image = PellavineImage::imageNamed(imageName)) button->setImage(*image);
  button->setTarget(target);
  button->setAction(action);
  return button;
}

}  // namespace

// The provider buttons receive this view as their target before the constructor's body runs; the
// handlers for their actions are registered in the body, before anything can be clicked.
PickProviderView::PickProviderView(const kui::Rect& frame)
    : KTWelcomeStepView(frame),
      pickerView_(std::make_shared<KTWelcomeFormView>()),
      gmailButton_(providerButton("google_logo", this, kGmailAction)),
      separator_(std::make_shared<KTSeparatorView>()),
      icloudButton_(providerButton("icloud", this, kICloudAction)),
      cancelButton_(std::make_shared<KTWelcomeButton>(KTWelcomeButton::kSecondary)) {
  setWindowTitle(kui::localized("Add Account"));
  handleAction(kGmailAction, [this](kui::Responder* sender) { onGmail(sender); });
  handleAction(kICloudAction, [this](kui::Responder* sender) { onICloud(sender); });
  handleAction(kCancelAction, [this](kui::Responder* sender) { onCancel(sender); });

  // The views are put into their parents before the constraints below relate them to each other.
  KestrunView::addSubviews(*pickerView_, {gmailButton_, separator_, icloudButton_});
  cancelButton_->setTitle(kui::localized("Cancel"));
  cancelButton_->setTarget(this);
  cancelButton_->setAction(kCancelAction);
  KestrunView::addSubviews(*this, {pickerView_, cancelButton_});
  // The form view and the welcome button make no constraints from their masks; KTButtons neither.
  const kui::LayoutAttribute centerX = kui::LayoutAttribute::kCenterX;
  // The form and Cancel are centred in this view, the two provider buttons in the form.
  KestrunView::matchAttribute(*this, centerX, pickerView_.get(), this);
  KestrunView::matchAttribute(*this, centerX, cancelButton_.get(), this);
  KestrunView::matchAttribute(*pickerView_, centerX, gmailButton_.get(), pickerView_.get());
  KestrunView::matchAttribute(*pickerView_, centerX, icloudButton_.get(), pickerView_.get());

  const KestrunView::Views views = {{"pickerView", pickerView_.get()},
                                    {"cancelButton", cancelButton_.get()},
                                    {"separator", separator_.get()},
                                    {"_gmailButton", gmailButton_.get()},
                                    {"_icloudButton", icloudButton_.get()}};
  // The names stand in for the constants inside the format strings and must match them there.
  const KestrunView::Metrics metrics = {{"pickerTop", kPickerTop},
                                        {"buttonHeight", kProviderButtonHeight},
                                        {"lineHeight", kProviderLineHeight}};
  // Nothing ties Cancel to the bottom edge, so extra window height collects under it.
  KestrunView::addVisualConstraintMetricsViews(*this, "V:|-(pickerTop)-[pickerView]-(78)-[cancelButton]",
                                               metrics, views);
  KestrunView::addVisualConstraintViews(*this, "H:|-(30)-[pickerView]-(30)-|", views);
  KestrunView::addVisualConstraintViews(*this, "H:|-(17)-[separator]-(17)-|", views);
  // Pinned at top and bottom without gaps, the contents set the form's height: two button heights
  // plus the line's.
  KestrunView::addVisualConstraintMetricsViews(
      *pickerView_,
      "V:|[_gmailButton(==buttonHeight)]-(0)-[separator(==lineHeight)]-(0)-"
      "[_icloudButton(==buttonHeight)]|",
      metrics, views);
}

// The number tells the delegate the kind of account: 1 from this button, 2 from the iCloud one.
// Both sides must agree on these values.
void PickProviderView::onGmail(kui::Responder*) {
  if (std::shared_ptr<PickProviderViewDelegate> delegate = delegate_.lock())
    delegate->addAccountForEmailType(1);
}

void PickProviderView::onICloud(kui::Responder*) {
  if (std::shared_ptr<PickProviderViewDelegate> delegate = delegate_.lock())
    delegate->addAccountForEmailType(2);
}

void PickProviderView::onCancel(kui::Responder*) {
  if (std::shared_ptr<PickProviderViewDelegate> delegate = delegate_.lock())
    delegate->cancelOnPickProviderView();
}

}  // namespace kestrun
