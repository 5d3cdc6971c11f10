/*
 * Builds the sign-in form once, in the constructor, and from then on only reacts to actions.
 * Controls send named actions to the view itself, which looks up the handler registered for that
 * name. Return in either field clicks the sign-in button, so typing and clicking share one path to
 * the delegate. A sign-in locks both buttons, and they stay locked until the delegate's owner
 * calls setupFirstResponder().
 */
#include "app/shell/welcome/harnvik_login_view.h"

#include <map>
#include <string>

#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "ui/kit/bundle.h"
#include "ui/kit/visual_format.h"
#include "ui/kit/window.h"

namespace kestrun {

namespace {

// Each name links a control's setAction() to the handler registered under it in setupViews(), so
// both sides must use the same constant.
constexpr char kSigninAction[] = "onSignin:";
constexpr char kLoginCancelAction[] = "onCancel:";
// Return in a field: a field that has the keyboard takes Return itself (it ends its editing and
// sends its action), so the button's key equivalent never sees it.
constexpr char kLoginReturnAction[] = "returnInField:";
// Both rows get this width, so their label columns match.
constexpr double kLoginLabelWidth = 65;

}  // namespace

HarnvikLoginView::HarnvikLoginView() { setupViews(); }

void HarnvikLoginView::setupViews() {
  setTranslatesAutoresizingMaskIntoConstraints(false);
  setWindowTitle(kui::localized("Sign in with Harnvik"));
  // The handlers are registered before the buttons exist. That works because signinButton_ is read
  // when an action arrives, not when the lambda is made.
  handleAction(kSigninAction, [this](kui::Responder* sender) { onSignin(sender); });
  handleAction(kLoginCancelAction, [this](kui::Responder* sender) { onCancel(sender); });
  handleAction(kLoginReturnAction, [this](kui::Responder*) { signinButton_->performClick(); });

  formView_ = std::make_shared<KTWelcomeFormView>();
  addSubview(formView_);

  emailField_ = std::make_shared<KTWelcomeTextField>();
  passwordField_ = std::make_shared<KTWelcomeSecureTextField>();
  emailField_->setTarget(this);
  emailField_->setAction(kLoginReturnAction);
  passwordField_->setTarget(this);
  passwordField_->setAction(kLoginReturnAction);
  auto emailRow =
      std::make_shared<KTWelcomeLabelFieldView>(emailField_, kui::localized("Email"), kLoginLabelWidth, true);
  auto passwordRow = std::make_shared<KTWelcomeLabelFieldView>(passwordField_, kui::localized("Password"),
                                                               kLoginLabelWidth, false);
  for (const auto& row : {emailRow, passwordRow}) {
    // The constraints below place the rows; constraints derived from their frames would compete
    // with them.
    row->setTranslatesAutoresizingMaskIntoConstraints(false);
    formView_->addSubview(row);
  }
  // The keys must match the bracketed names in the format strings.
  const std::map<std::string, kui::View*> rows = {{"email", emailRow.get()}, {"password", passwordRow.get()}};
  // Pinned top and bottom without gaps, the rows determine the form's height.
  formView_->addVisualConstraints("V:|-(0)-[email]-(0)-[password]-(0)-|", 0, {}, rows);
  formView_->addVisualConstraints("H:|-(0)-[email]-(0)-|", 0, {}, rows);
  formView_->addVisualConstraints("H:|-(0)-[password]-(0)-|", 0, {}, rows);

  label_ = std::make_shared<KTLabel>();
  label_->setTranslatesAutoresizingMaskIntoConstraints(false);
  label_->setTextColor(PellavineColor::kestrunMediumBlackColor());
  label_->setFont(PellavineFont::h3());
  label_->setAlignment(kui::TextAlignment::kCenter);
  // Two lines in its 260 by 40 points: the sentence does not fit on one.
  label_->setLineBreakMode(kui::LineBreakMode::kWordWrapping);
  label_->setUsesSingleLineMode(false);
  label_->setMaximumNumberOfLines(2);
  label_->setStringValue(
      kui::localized("Kestrun uses Harnvik to store and sync preferences across your devices."));
  addSubview(label_);

  signinButton_ = std::make_shared<KTWelcomeButton>(0);
  signinButton_->setTitle(kui::localized("Sign in"));
  signinButton_->setTarget(this);
  signinButton_->setAction(kSigninAction);
  signinButton_->setKeyEquivalent("\r");
  addSubview(signinButton_);

  cancelButton_ = std::make_shared<KTWelcomeButton>(1);
  cancelButton_->setTitle(kui::localized("Cancel"));
  cancelButton_->setTarget(this);
  cancelButton_->setAction(kLoginCancelAction);
  cancelButton_->setKeyEquivalent(std::string(1, '\x1b'));
  addSubview(cancelButton_);

  const std::map<std::string, kui::View*> views = {{"_formView", formView_.get()},
                                                   {"_label", label_.get()},
                                                   {"_signinButton", signinButton_.get()},
                                                   {"_cancelButton", cancelButton_.get()}};
  // The fixed parts add up to at least 88 + 14 + 40 + 8 + 8 + 32 = 190 points, plus the form and
  // the two buttons. Extra height goes into the >=8 gap, which keeps the buttons at the bottom.
  addVisualConstraints(
      "V:|-(88)-[_formView]-(14)-[_label(==40)]-(>=8)-[_signinButton]-(8)-[_cancelButton]-(32)-|",
      kui::kAlignAllCenterX, {}, views);
  addVisualConstraints("H:|-(32)-[_formView]-(32)-|", 0, {}, views);
  addVisualConstraints("H:[_label(==260)]", 0, {}, views);
}

void HarnvikLoginView::setupFirstResponder() {
  // Without a window only the focus is skipped; the buttons and password are still reset. The
  // address is kept for the next try.
  if (kui::Window* shown = window()) shown->makeFirstResponder(emailField_.get());
  signinButton_->setEnabled(true);
  cancelButton_->setEnabled(true);
  passwordField_->setStringValue("");
}

void HarnvikLoginView::onSignin(kui::Responder*) {
  // Locked before the delegate is called, so a failure reported during that call can unlock the
  // buttons without being overridden here.
  signinButton_->setEnabled(false);
  cancelButton_->setEnabled(false);
  // The locked pointer keeps the delegate's owner alive for the length of the call.
  if (std::shared_ptr<HarnvikLoginViewDelegate> delegate = delegate_.lock())
    delegate->loginWithEmail(emailField_->stringValue(), passwordField_->stringValue());
}

void HarnvikLoginView::onCancel(kui::Responder*) {
  if (std::shared_ptr<HarnvikLoginViewDelegate> delegate = delegate_.lock()) delegate->onCancel();
}

}  // namespace kestrun
