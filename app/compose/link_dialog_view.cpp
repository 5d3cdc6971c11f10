/*
 * Builds the sheet's label, field and two buttons in the constructor, then reacts to two things.
 * Edits of the field run the link finder, which switches OK on or off; button presses travel as
 * named actions to this view and on to the delegate. The view neither closes the sheet nor passes
 * the address along: the delegate's calls carry no text, and the field is open to it through
 * urlTextField().
 */
#include "app/compose/link_dialog_view.h"

#include <utility>

#include "app/controls/view_geometry.h"

namespace kestrun {
namespace {

constexpr char kOkAction[] = "okBtnHandler:";
constexpr char kCancelAction[] = "cancelBtnHandler:";

}  // namespace

LinkDialogView::LinkDialogView(LinkFinder linkFinder) : linkFinder_(std::move(linkFinder)) {
  // The buttons find these handlers by action name with this view as target, so registration and
  // makeButton share the same constants.
  handleAction(kOkAction, [this](kui::Responder* sender) { okBtnHandler(sender); });
  handleAction(kCancelAction, [this](kui::Responder* sender) { cancelBtnHandler(sender); });

  okBtn_ = makeButton("OK", "\r", kOkAction);
  // The field starts empty and no edit has been reported yet, so the starting state is set by
  // hand.
  okBtn_->setEnabled(false);
  cancelBtn_ = makeButton("Cancel", "\x1b", kCancelAction);

  textLabel_ = kui::Label::labelWithString(kLabelText);
  textLabel_->setBezeled(false);
  textLabel_->setDrawsBackground(false);
  textLabel_->setEditable(false);
  textLabel_->setSelectable(false);
  textLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(textLabel_);

  urlTextField_ = std::make_shared<kui::TextField>();
  urlTextField_->setDelegate(this);
  urlTextField_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(urlTextField_);

  // These keys are the names used in the formats below and must match them exactly, leading
  // underscores included.
  const KestrunView::Metrics metrics{{"button", kButtonWidth}, {"field", kFieldWidth}};
  const KestrunView::Views views{{"_okBtn", okBtn_.get()},
                                 {"cancelBtn", cancelBtn_.get()},
                                 {"textLabel", textLabel_.get()},
                                 {"_urlTextField", urlTextField_.get()}};
  // The constraints come after every subview has been added, since they tie the subviews to each
  // other and to this view's edges. Pinned on all sides, the content also sets the sheet's size:
  // its width is the 300 point field plus the two side margins.
  for (const char* format : {"H:[cancelBtn(button)]-[_okBtn(button)]-|", "V:[_okBtn]-|", "H:|-[_urlTextField(field)]-|",
                             "V:|-[textLabel]-[_urlTextField]-[_okBtn]", "V:|-[textLabel]-[_urlTextField]-[cancelBtn]",
                             "V:[cancelBtn]-|", "H:|-[textLabel(field)]-|"}) {
    KestrunView::addVisualConstraintMetricsViews(*this, format, metrics, views);
  }
}

std::shared_ptr<kui::Button> LinkDialogView::makeButton(const char* title, const char* keyEquivalent,
                                                        const char* action) {
  auto button = std::make_shared<kui::Button>();
  button->setTitle(title);
  button->setKeyEquivalent(keyEquivalent);
  button->setTarget(this);
  button->setAction(action);
  button->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(button);
  return button;
}

void LinkDialogView::okBtnHandler(kui::Responder* /*sender*/) {
  // Without a delegate a press does nothing.
  if (delegate_) delegate_->dialogOkHandler();
}

void LinkDialogView::cancelBtnHandler(kui::Responder* /*sender*/) {
  if (delegate_) delegate_->dialogCancelHandler();
}

void LinkDialogView::controlTextDidChange(kui::TextField& field) {
  if (&field != urlTextField_.get()) return;
  // The finder is tested first because calling an empty std::function throws; without one, OK
  // stays disabled whatever is typed.
  okBtn_->setEnabled(linkFinder_ && linkFinder_(field.stringValue()));
}

}  // namespace kestrun
