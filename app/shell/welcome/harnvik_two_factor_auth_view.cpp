/*
 * Shows the second sign-in step and passes a code of the right length to the delegate. The
 * constructor registers three actions on this view and builds the controls that send them.
 * Submitting disables both buttons first, then either hands the code on or, when
 * validateTwoFactorCode refuses it, calls setupFirstResponder, which empties the field and enables
 * the buttons again. The delegate is held weakly and locked for each call, so this form never
 * keeps it alive.
 */
#include "app/shell/welcome/harnvik_two_factor_auth_view.h"

#include <map>
#include <utility>

#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/shell/welcome/harnvik_auth_view_controller.h"
#include "ui/kit/bundle.h"
#include "ui/kit/utf16.h"
#include "ui/kit/visual_format.h"
#include "ui/kit/window.h"

namespace kestrun {

namespace {

constexpr char kSubmitAction[] = "onSubmit:";
constexpr char kTwoFactorCancelAction[] = "onCancel:";
// Return in the code field: the field takes Return itself, so the button's key equivalent never
// sees it.
constexpr char kTwoFactorReturnAction[] = "returnInField:";
// Counted as the user sees characters typed (UTF-16 code units, as text lengths are everywhere).
constexpr size_t kCodeLength = 6;
// With the row's 16-point insets the field starts 16 + 100 + 16 = 132 points from the form's
// leading edge.
constexpr double kTwoFactorLabelWidth = 100;

// Looks both strings up itself, so callers pass the plain literals. It needs no view, which lets
// validateTwoFactorCode be static.
void showAlert(const char* title, const char* message) {
  HarnvikAuthViewController::showAlert(kui::localized(title), kui::localized(message));
}

}  // namespace

HarnvikTwoFactorAuthView::HarnvikTwoFactorAuthView(std::weak_ptr<HarnvikTwoFactorAuthViewDelegate> delegate,
                                                   int deliveryMode, std::string userFacingMessage)
    : delegate_(std::move(delegate)),
      descriptiveMessage_(std::move(userFacingMessage)),
      deliveryMode_(deliveryMode) {
  setWindowTitle(kui::localized("Sign in with Harnvik"));
  setTranslatesAutoresizingMaskIntoConstraints(false);
  handleAction(kSubmitAction, [this](kui::Responder* sender) { onSubmit(sender); });
  handleAction(kTwoFactorCancelAction, [this](kui::Responder* sender) { onCancel(sender); });
  // Return goes through the button rather than straight to onSubmit, so both ways of submitting
  // share one path. submitButton_ is still null here; the handler reads it only when it runs,
  // after the constructor has made the button.
  handleAction(kTwoFactorReturnAction, [this](kui::Responder*) { submitButton_->performClick(); });

  const std::string titleText = kui::localized("2-step Verification");
  auto title = std::make_shared<KTSimpleLabel>();
  title->setTranslatesAutoresizingMaskIntoConstraints(false);
  title->setStringValue(titleText);
  title->setTextColor(PellavineColor::kestrunDarkestGrayColor());
  title->setAlignment(kui::TextAlignment::kCenter);
  title->setFont(PellavineFont::authTitleFont());
  // The attributes' font and colour are the ones that show.
  title->setAttributedStringValue(kui::AttributedText(titleText, KestrunTextAttributes::welcomeTitleAttrs()));
  addSubview(title);

  descriptiveMessageLabel_ = std::make_shared<KTSimpleLabel>();
  descriptiveMessageLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  descriptiveMessageLabel_->setFont(PellavineFont::authRegularFont());
  descriptiveMessageLabel_->setTextColor(PellavineColor::kestrunMediumGrayColor());
  descriptiveMessageLabel_->setAlignment(kui::TextAlignment::kCenter);
  // The server's message wraps within its 250 by 40 points.
  descriptiveMessageLabel_->setLineBreakMode(kui::LineBreakMode::kWordWrapping);
  descriptiveMessageLabel_->setUsesSingleLineMode(false);
  descriptiveMessageLabel_->setMaximumNumberOfLines(2);
  descriptiveMessageLabel_->setStringValue(descriptiveMessage_);
  addSubview(descriptiveMessageLabel_);

  codeField_ = std::make_shared<KTWelcomeTextField>();
  // The target has to be this view, because the handler for the field's action is registered here.
  codeField_->setTarget(this);
  codeField_->setAction(kTwoFactorReturnAction);
  auto form = std::make_shared<KTWelcomeFormView>();
  // The form has a single row, so no separator line. The row also sets the field's font and
  // colour.
  auto row = std::make_shared<KTWelcomeLabelFieldView>(codeField_, kui::localized("6-digit code"),
                                                       kTwoFactorLabelWidth, false);
  row->setTranslatesAutoresizingMaskIntoConstraints(false);
  form->addSubview(row);
  const std::map<std::string, kui::View*> rows = {{"row", row.get()}};
  // Zero margins on all four sides tie the form's height to the row's, which in turn follows its
  // label.
  form->addVisualConstraints("V:|-(0)-[row]-(0)-|", 0, {}, rows);
  form->addVisualConstraints("H:|-(0)-[row]-(0)-|", 0, {}, rows);
  addSubview(form);

  // Type 0 is KTWelcomeButton::kPrimary and type 1, below, kSecondary; the type picks the pictures
  // and the title's look.
  submitButton_ = std::make_shared<KTWelcomeButton>(0);
  submitButton_->setTitle(kui::localized("Verify code"));
  submitButton_->setTarget(this);
  submitButton_->setAction(kSubmitAction);
  submitButton_->setKeyEquivalent("\r");
  addSubview(submitButton_);

  cancelButton_ = std::make_shared<KTWelcomeButton>(1);
  cancelButton_->setTitle(kui::localized("Cancel"));
  cancelButton_->setTarget(this);
  cancelButton_->setAction(kTwoFactorCancelAction);
  addSubview(cancelButton_);

  // The keys must match the names in the format strings below. The raw pointers stay valid because
  // each view is already held by a shared pointer.
  const std::map<std::string, kui::View*> views = {
      {"title", title.get()},
      {"_descriptiveMessageLabel", descriptiveMessageLabel_.get()},
      {"form", form.get()},
      {"_submitButton", submitButton_.get()},
      {"_cancelButton", cancelButton_.get()}};
  // Only the gap above the submit button can grow, so extra height goes there and the buttons stay
  // at the bottom. The fixed parts and the smallest gap come to 75 + 5 + 40 + 25 + 8 + 8 + 32 =
  // 193 points, plus the heights of the title, form and buttons. The option centres the whole
  // column on the form, which the next constraint places between the sides.
  addVisualConstraints(
      "V:|-(75)-[title]-(5)-[_descriptiveMessageLabel(==40)]-(25)-[form]-(>=8)-[_submitButton]-(8)-[_"
      "cancelButton]-(32)-|",
      kui::kAlignAllCenterX, {}, views);
  addVisualConstraints("H:|-(35)-[form]-(35)-|", 0, {}, views);
  addVisualConstraints("H:[_descriptiveMessageLabel(==250)]", 0, {}, views);
}

// Serves both when the step is shown and after a refused code. Outside a window only the focus is
// skipped; the buttons and the field are still reset.
void HarnvikTwoFactorAuthView::setupFirstResponder() {
  if (kui::Window* shown = window()) shown->makeFirstResponder(codeField_.get());
  submitButton_->setEnabled(true);
  cancelButton_->setEnabled(true);
  codeField_->setStringValue("");
}

void HarnvikTwoFactorAuthView::onSubmit(kui::Responder*) {
  // Disabled before the check, and enabled again only through setupFirstResponder. A
  // five-character code, for example, shows its alert, then the field is emptied and both buttons
  // come back.
  submitButton_->setEnabled(false);
  cancelButton_->setEnabled(false);
  const std::string code = codeField_->stringValue();
  if (!validateTwoFactorCode(code)) {
    setupFirstResponder();
    return;
  }
  // This path leaves the buttons disabled and the code in the field; setupFirstResponder makes the
  // form ready for another try.
  if (std::shared_ptr<HarnvikTwoFactorAuthViewDelegate> delegate = delegate_.lock())
    delegate->verifyTwoFactorWithCode(code);
}

void HarnvikTwoFactorAuthView::onCancel(kui::Responder*) {
  if (std::shared_ptr<HarnvikTwoFactorAuthViewDelegate> delegate = delegate_.lock()) delegate->onCancel();
}

bool HarnvikTwoFactorAuthView::validateTwoFactorCode(const std::string& code) {
  // Tested before the length, since an empty code would fail that test too and get the less
  // helpful alert.
  if (code.empty()) {
    showAlert("Security Code Required", "Please enter the 6-digit security code.");
    return false;
  }
  // Units are counted, not bytes: six full-width digits take 18 bytes in UTF-8 but count as 6 and
  // pass.
  if (kui::utf16Length(code) != kCodeLength) {
    showAlert("Valid Security Code Required", "Please enter a valid security code.");
    return false;
  }
  return true;
}

}  // namespace kestrun
