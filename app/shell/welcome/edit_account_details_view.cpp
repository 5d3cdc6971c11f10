/*
 * Lets the user edit the name and description of a mail account, saves them and tells the delegate
 * how to go on. setEmailAccount loads the account and fills the fields; emailAccount_ then serves
 * as the saved state that later edits are compared with. Both buttons lead to
 * saveAccountInfoWithOption and differ only in the flag that finally reaches the delegate. That
 * method checks the connection and the description, skips the update when nothing has changed, and
 * otherwise sends it; the answer returns through the main queue to updateSucceeded or
 * updateFailed.
 */
#include "app/shell/welcome/edit_account_details_view.h"

#include <utility>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/auto_layout_utils.h"
#include "app/controls/palette.h"
#include "app/controls/view_geometry.h"
#include "app/shell/shell_text.h"
#include "ui/kit/alert.h"
#include "ui/kit/bundle.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

// The name field's placeholder: a sample person's full name.
constexpr char kSampleFullName[] = "Alex Carver";
constexpr char kDescriptionPlaceholder[] = "Work";
constexpr char kDuplicateTitle[] = "Duplicate Entry";
// The "%@" is filled in after localisation, so a translation may place the description wherever
// its grammar needs it.
constexpr char kDuplicateMessage[] =
    "\"%@\" is already being used to describe another account. Please choose another name.";

void showAlert(const std::string& message, const std::string& informative) {
  std::shared_ptr<kui::Alert> alert = kui::Alert::create();
  alert->setMessageText(message);
  alert->setInformativeText(informative);
  alert->addButtonWithTitle(kui::localized("OK"));
  alert->runModal([](int64_t) {});
}

std::shared_ptr<KTWelcomeButton> stepButton(int type, const char* title, kui::Responder* target,
                                            const char* action) {
  auto button = std::make_shared<KTWelcomeButton>(type);
  button->setTitle(kui::localized(title));
  button->setTarget(target);
  button->setAction(action);
  return button;
}

}  // namespace

// The buttons get their target and action names in the initialiser list; the body must register
// handlers under the same names, or a click finds none.
EditAccountDetailsView::EditAccountDetailsView(const kui::Rect& frame)
    : KTWelcomeStepView(frame),
      form_(std::make_shared<KTWelcomeFormView>()),
      emailNameField_(std::make_shared<KTWelcomeTextField>()),
      emailAddressField_(std::make_shared<KTWelcomeTextField>()),
      emailDescriptionField_(std::make_shared<KTWelcomeTextField>()),
      goToKestrunButton_(stepButton(KTWelcomeButton::kPrimary, "Done", this, kGoToKestrunAction)),
      createAnotherAccountButton_(
          stepButton(KTWelcomeButton::kSecondary, "Add another account", this, kCreateAnotherAccountAction)) {
  setWindowTitle(kui::localized("Account Details"));
  handleAction(kGoToKestrunAction, [this](kui::Responder* sender) { goToKestrunButtonHandler(sender); });
  handleAction(kCreateAnotherAccountAction,
               [this](kui::Responder* sender) { createAnotherAccountButtonHandler(sender); });
  goToKestrunButton_->setKeyEquivalent("\r");
  // The address is shown for reference only: saving sends just the name and the description.
  emailAddressField_->setEditable(false);

  std::vector<std::shared_ptr<kui::View>> rows;
  const std::pair<std::shared_ptr<KTWelcomeTextField>, const char*> fields[] = {
      {emailNameField_, "Name"}, {emailAddressField_, "Address"}, {emailDescriptionField_, "Description"}};
  // The order of the array is the order of the rows from top to bottom.
  for (const auto& [field, label] : fields) {
    rows.push_back(
        std::make_shared<KTWelcomeLabelFieldView>(field, kui::localized(label), kLabelWidth, true));
  }
  KestrunView::addSubviews(*form_, rows);
  AutoLayoutUtils::autoWaterfallWithInsets(rows, kui::EdgeInsets{}, 0);
  emailNameField_->setTextColor(PellavineColor::kestrunDarkestGrayColor());
  emailDescriptionField_->setTextColor(PellavineColor::kestrunDarkestGrayColor());

  KestrunView::addSubviews(*this, {form_, goToKestrunButton_, createAnotherAccountButton_});
  for (const std::shared_ptr<kui::View>& view : subviews()) {
    KestrunView::matchAttribute(*this, kui::LayoutAttribute::kCenterX, view.get(), this);
  }
  const KestrunView::Views views = {{"form", form_.get()},
                                    {"_goToKestrunButton", goToKestrunButton_.get()},
                                    {"_createAnotherAccountButton", createAnotherAccountButton_.get()}};
  // The ">=8" gap stretches with the window, so the form stays at the top and the buttons at the
  // bottom.
  KestrunView::addVisualConstraintMetricsViews(
      *this, "V:|-(60)-[form]-(>=8)-[_goToKestrunButton]-(8)-[_createAnotherAccountButton]-(bottomMargin)-|",
      {{"bottomMargin", kBottomMargin}}, views);
  KestrunView::addVisualConstraintViews(*this, "H:|-(36)-[form]-(36)-|", views);
}

// When no account is found for the ID, emailAccount_ is null and all three fields are emptied,
// leaving just the placeholders.
void EditAccountDetailsView::setEmailAccount(const std::string& accountID) {
  emailAccount_ = LibKestrun::emailAccountWithID(accountID);
  const std::string name = emailAccount_ ? emailAccount_->emailName() : "";
  const std::string address = emailAccount_ ? emailAccount_->emailAddress() : "";
  // A name equal to the address counts as no real name: the field stays blank and shows the sample
  // instead. nameToSave reverses this when saving.
  emailNameField_->setStringValue(name == address ? "" : name);
  emailNameField_->fillWithPlaceHolder(kSampleFullName);
  emailAddressField_->setStringValue(address);
  emailDescriptionField_->setStringValue(emailAccount_ ? emailAccount_->emailDescription() : "");
  emailDescriptionField_->fillWithPlaceHolder(kui::localized(kDescriptionPlaceholder));
}

void EditAccountDetailsView::setupFirstResponder() {
  if (kui::Window* window = this->window()) window->makeFirstResponder(emailNameField_.get());
  // Enables the buttons that saveAccountInfoWithOption disabled; the typed text is kept, so a
  // failed save can be corrected and sent again.
  goToKestrunButton_->setEnabled(true);
  createAnotherAccountButton_->setEnabled(true);
}

void EditAccountDetailsView::goToKestrunButtonHandler(kui::Responder*) { saveAccountInfoWithOption(false); }

void EditAccountDetailsView::createAnotherAccountButtonHandler(kui::Responder*) {
  saveAccountInfoWithOption(true);
}

// Undoes the blanking in setEmailAccount. If the stored name is the address and the field is left
// blank, the address is returned, so the blank does not count as a change. If the stored name was
// a real one and the user cleared it, the empty string is returned and goes out as an edit.
std::string EditAccountDetailsView::nameToSave() const {
  const std::string typed = emailNameField_->stringValue();
  if (typed.empty() && emailAccount_ && emailAccount_->emailName() == emailAccount_->emailAddress()) {
    return emailAccount_->emailName();
  }
  return typed;
}

void EditAccountDetailsView::saveAccountInfoWithOption(bool addAnotherAccount) {
  std::shared_ptr<EditAccountDetailsViewDelegate> delegate = delegate_.lock();
  // Stops before anything is changed: without a delegate or a connection the buttons stay enabled
  // and the user can try again.
  if (!delegate || !delegate->checkCurrentConnection()) return;
  const std::string description = emailDescriptionField_->stringValue();
  const std::string accountID = emailAccount_ ? emailAccount_->accountID() : "";
  // Checked while the buttons are still enabled, so after the alert the user can change the
  // description and press again at once.
  if (!LibKestrun::isValidDescription(description, accountID)) {
    showAlert(kui::localized(kDuplicateTitle), text::format(kui::localized(kDuplicateMessage), description));
    return;
  }
  // Prevents a second save while the first is pending. They are not enabled again on success, only
  // by setupFirstResponder.
  goToKestrunButton_->setEnabled(false);
  createAnotherAccountButton_->setEnabled(false);
  const std::string name = nameToSave();
  // Nothing was edited, so the step finishes at once without an update. For example, an account
  // named by its address, with the name left blank and the description untouched, ends here.
  if (emailAccount_ && name == emailAccount_->emailName() &&
      description == emailAccount_->emailDescription()) {
    delegate->editDidFinishWithAddAnotherAccountOption(addAnotherAccount);
    return;
  }
  // The answer comes on the core thread and may outlive the step. weak_from_this() rather than
  // shared_from_this(): a step no shared_ptr holds still saves, it only hears no answer.
  std::weak_ptr<kui::View> weak = weak_from_this();
  LibKestrun::updateEmailAccountForAccount(
      accountID, name, description,
      [weak, addAnotherAccount](const std::string&) {
        kui::MainQueue::postToOwner(weak, [addAnotherAccount](const std::shared_ptr<kui::View>& self) {
          // The downcast is valid because the weak pointer was taken from this very view.
          static_cast<EditAccountDetailsView&>(*self).updateSucceeded(addAnotherAccount);
        });
      },
      [weak](KSAccountActionErrorType error) {
        kui::MainQueue::postToOwner(weak, [error](const std::shared_ptr<kui::View>& self) {
          static_cast<EditAccountDetailsView&>(*self).updateFailed(static_cast<int>(error));
        });
      });
}

void EditAccountDetailsView::updateSucceeded(bool addAnotherAccount) {
  kui::Window* window = this->window();
  // Takes the keyboard away from the fields before the delegate moves on, but only when the focus
  // lies within this view.
  if (window && KestrunView::hasFirstResponder(*this)) window->makeFirstResponder(nullptr);
  // Locked afresh, since the delegate may have gone while the update was under way.
  if (std::shared_ptr<EditAccountDetailsViewDelegate> delegate = delegate_.lock()) {
    delegate->editDidFinishWithAddAnotherAccountOption(addAnotherAccount);
  }
}

void EditAccountDetailsView::updateFailed(int error) {
  // The form is made usable before the alert appears, so it is ready for input once the alert is
  // dismissed.
  setupFirstResponder();
  const auto code = static_cast<KSAccountActionErrorType>(error);
  showAlert(LibKestrun::getAlertTitleForAccountEditError(code),
            LibKestrun::getAlertMessageForAccountEditError(code));
}

}  // namespace kestrun
