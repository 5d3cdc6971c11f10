/*
 * Builds the sign-in form for an e-mail address and a password, and switches it between ready and
 * waiting. The constructor makes the whole view tree; each button's handler looks up the
 * controller only at the click, so the view can be built before one is linked. From then on the
 * controller drives the view: showFixedAddress locks or frees the address field, resignFields
 * gives up the keyboard once a sign-in is on its way, and setupFirstResponder readies the form for
 * another try. addressFixed_, set by the first, decides which field the last one focuses.
 */
#include "app/shell/welcome/add_account_with_password_view.h"

#include <vector>

#include "app/controls/auto_layout_utils.h"
#include "app/controls/view_geometry.h"
#include "app/shell/shell_text.h"
#include "app/shell/welcome/add_account_with_password_view_controller.h"
#include "ui/kit/bundle.h"
#include "ui/kit/window.h"

namespace kestrun {

namespace {

constexpr int32_t kICloudType = 2;
constexpr double kPasswordLabelWidth = 65;
constexpr char kSigninAction[] = "onSignin:";
constexpr char kPasswordCancelAction[] = "onCancel:";

std::shared_ptr<KTWelcomeButton> stepButton(int type, const std::string& title, kui::Responder* target,
                                            const char* action) {
  auto button = std::make_shared<KTWelcomeButton>(type);
  button->setTitle(title);
  button->setTarget(target);
  button->setAction(action);
  return button;
}

}  // namespace

AddAccountWithPasswordView::AddAccountWithPasswordView(int32_t emailType)
    : emailType_(emailType),
      title_(emailType == kICloudType ? std::optional<std::string>("iCloud") : std::nullopt),
      emailAddressField_(std::make_shared<KTWelcomeTextField>()),
      passwordField_(std::make_shared<KTWelcomeSecureTextField>()) {
  setTranslatesAutoresizingMaskIntoConstraints(false);
  setWindowTitle(title_);

  auto form = std::make_shared<KTWelcomeFormView>();
  emailAddressField_->fillWithPlaceHolder(kui::localized("Email"));
  passwordField_->fillWithPlaceHolder(kui::localized("Password"));
  // Both rows take the same label width, so the two fields start at the same x position.
  const std::vector<std::shared_ptr<kui::View>> rows = {
      std::make_shared<KTWelcomeLabelFieldView>(emailAddressField_, kui::localized("Email"),
                                                kPasswordLabelWidth, true),
      std::make_shared<KTWelcomeLabelFieldView>(passwordField_, kui::localized("Password"),
                                                kPasswordLabelWidth, false)};
  KestrunView::addSubviews(*form, rows);
  AutoLayoutUtils::autoWaterfallWithInsets(rows, kui::EdgeInsets{}, 0);

  // For type 2 the title becomes "Sign into iCloud"; without a title the placeholder is filled
  // with an empty string.
  signinButton_ =
      stepButton(KTWelcomeButton::kPrimary, text::format(kui::localized("Sign into %@"), title_.value_or("")),
                 this, kSigninAction);
  signinButton_->setKeyEquivalent("\r");
  cancelButton_ =
      stepButton(KTWelcomeButton::kSecondary, kui::localized("Cancel"), this, kPasswordCancelAction);
  handleAction(kSigninAction, [this](kui::Responder*) {
    // The cast gives null when no controller is linked or it is of another class, and the click
    // then does nothing.
    if (auto controller = std::dynamic_pointer_cast<AddAccountWithPasswordViewController>(viewController()))
      controller->onSignin();
  });
  handleAction(kPasswordCancelAction, [this](kui::Responder*) {
    // onCancel needs only the base class, so this cast accepts any add-account controller.
    if (auto controller = std::dynamic_pointer_cast<AddAccountViewController>(viewController()))
      controller->onCancel();
  });

  KestrunView::addSubviews(*this, {form, signinButton_, cancelButton_});
  for (const std::shared_ptr<kui::View>& view : subviews()) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    KestrunView::matchAttribute(*this, kui::LayoutAttribute::kCenterX, view.get(), this);
  }
  const KestrunView::Views views = {{"formView", form.get()},
                                    {"_signinButton", signinButton_.get()},
                                    {"_cancelButton", cancelButton_.get()}};
  // The names in the format must match the keys of the map above. The ">=10" gap takes up the
  // spare height, which keeps the buttons at the bottom.
  KestrunView::addVisualConstraintViews(
      *this, "V:|-(80)-[formView]-(>=10)-[_signinButton]-(8)-[_cancelButton]-(32)-|", views);
  KestrunView::addVisualConstraintViews(*this, "H:|-(35)-[formView]-(35)-|", views);
}

void AddAccountWithPasswordView::setupFirstResponder() {
  if (kui::Window* window = this->window()) {
    // A fixed address leaves only the password to type.
    window->makeFirstResponder(addressFixed_ ? static_cast<kui::View*>(passwordField_.get())
                                             : emailAddressField_.get());
  }
  // These run without a window too: after a failed sign-in this is what undoes the disabling done
  // by the controller's onSignin.
  signinButton_->setEnabled(true);
  cancelButton_->setEnabled(true);
  passwordField_->setStringValue("");
}

void AddAccountWithPasswordView::showFixedAddress(const std::optional<std::string>& address) {
  if (address) {
    emailAddressField_->setStringValue(*address);
  } else if (addressFixed_) {
    emailAddressField_->setStringValue("");
  }
  // Updated only after the test above, which needs the previous state to tell a fixed address from
  // one the user typed.
  addressFixed_ = address.has_value();
  emailAddressField_->setEditable(!addressFixed_);
}

void AddAccountWithPasswordView::resignFields() {
  kui::Window* window = this->window();
  if (window == nullptr) return;
  kui::Responder* first = window->firstResponder();
  // Focus held by any other control is left alone.
  if (first == emailAddressField_.get() || first == passwordField_.get()) window->makeFirstResponder(nullptr);
}

}  // namespace kestrun
