#include "app/preferences/accounts_preferences.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/analytics/event_logger.h"
#include "app/bridge/lib_kestrun.h"
#include "app/controls/ks_view.h"
#include "app/preferences/signature_reads.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/utf16.h"

namespace kestrun {
namespace {

using Registration = void (*)(NotificationBlock, const void*);
using Work = void (*)(AccountsPreferencesViewController&);

}  // namespace

void AccountsPreferencesViewController::init() {
  auto view = std::make_shared<KSView>();
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  setView(view);
  harnvikAccountView_ = std::make_shared<HarnvikAccountView>();
  emailAccountsView_ = EmailAccountsView::create();
  defaultAddressView_ = DefaultAddressView::create();
  signatureView_ = std::make_shared<SignatureView>();
  signatureView_->editSpecificSignatureView()->setAccountsController(
      std::static_pointer_cast<AccountsPreferencesViewController>(shared_from_this()));
  // Added in the order they stack, which the subviews' order (and the key views') follows.
  const std::vector<std::pair<std::string, kui::View*>> stacked{
      {"_harnvikAccountView", harnvikAccountView_.get()},
      {"_emailAccountsView", emailAccountsView_.get()},
      {"_defaultAddressView", defaultAddressView_.get()},
      {"_signatureView", signatureView_.get()}};
  for (const auto& [name, section] : stacked) {
    section->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->addSubview(section->shared_from_this());
  }
  const std::map<std::string, kui::View*> views(stacked.begin(), stacked.end());
  view->addVisualConstraints(
      "V:|[_harnvikAccountView]-(24)-[_emailAccountsView]-(24)-[_defaultAddressView]-(24)-[_signatureView]|", 0, {},
      views);
  for (const auto& [name, section] : views) view->addVisualConstraints("H:|[" + name + "]|", 0, {}, views);
  listen();
}

void AccountsPreferencesViewController::listen() {
  std::weak_ptr<AccountsPreferencesViewController> weak =
      std::static_pointer_cast<AccountsPreferencesViewController>(shared_from_this());
  // The work runs on a later turn of the main queue than the notification's delivery.
  auto schedule = [weak](Work work) -> NotificationBlock {
    return [weak, work](const std::string&, const std::string&) {
      kui::MainQueue::postToOwner(weak, [work](const auto& pane) {
        if (!pane->tornDown_) work(*pane);
      });
    };
  };
  const Work full = [](AccountsPreferencesViewController& pane) { pane.refreshAll(); };
  const struct {
    Registration registration;
    Work work;
  } listeners[] = {
      {&LibKestrun::listenToAccountWasInvalidatedNotificationWithNotificationBlock, full},
      {&LibKestrun::listenToAccountWasAddedNotificationWithNotificationBlock, full},
      {&LibKestrun::listenToAccountWasModifiedNotificationWithNotificationBlock, full},
      {&LibKestrun::listenToAccountWasRemovedNotificationWithNotificationBlock, full},
      {&LibKestrun::listenToUserLinkedHarnvikNotificationWithNotificationBlock, full},
      {&LibKestrun::listenToUserRemoteUnlinkNotificationWithNotificationBlock, full},
      {&LibKestrun::listenToUpdatedFromStateDoc,
       [](AccountsPreferencesViewController& pane) { pane.emailAccountsView_->refresh(); }},
      {&LibKestrun::listenToNewDefaultAccountNotificationWithNotificationBlock,
       [](AccountsPreferencesViewController& pane) { pane.defaultAddressView_->refresh(); }},
      {&LibKestrun::listenToPreferenceChangedWithNotificationBlock,
       [](AccountsPreferencesViewController& pane) {
         pane.defaultAddressView_->refresh();
         pane.signatureView_->refresh();
       }},
  };
  for (const auto& listener : listeners) listener.registration(schedule(listener.work), this);
}

void AccountsPreferencesViewController::refreshAll() {
  harnvikAccountView_->refresh();
  emailAccountsView_->refresh();
  defaultAddressView_->refresh();
  signatureView_->refresh();
  if (kui::View* box = view() ? view()->superview() : nullptr) box->invalidateIntrinsicContentSize();
}

void AccountsPreferencesViewController::commitChanges() {
  // Without a core there is nothing to compare with, nor anywhere to store.
  if (!signatureView_ || !Api::isInstalled()) return;
  const std::shared_ptr<EditSignatureCellView> editor =
      signatureView_->useSameSignatureCheckbox()->state() == kui::kOnState
          ? signatureView_->cellView()
          : signatureView_->editSpecificSignatureView()->editSignatureCellView();
  // An editor that waits for its text holds nothing of the user's; one that holds a text stores it
  // under its own account, whichever is chosen by now.
  if (!editor || !editor->account()) return;
  const std::string accountID = *editor->account();  // "" for the common signature
  // What the page reported so far is stored now: a read that ends after the core has gone (the
  // last window closed) stores nothing.
  const std::string kept = editor->text();
  const bool keptStored = storeSignature(kept, accountID);
  // The page reports the last letters typed only later: its own answer is stored too when it
  // differs, even when the pane or its window has gone by then.
  signatureReadBegan(accountID);
  editor->readPage([accountID, kept, keptStored](const std::string& text) {
    // The read ends however the store goes: an editor of the account waits for its end.
    try {
      const bool answerStored = text != kept && Api::isInstalled() && storeSignature(text, accountID);
      if (answerStored || keptStored) {
        PVEventLogger::editedSignatureToLength(kui::utf16Length(answerStored ? text : kept));
      }
    } catch (...) {
      signatureReadEnded(accountID);
      throw;
    }
    signatureReadEnded(accountID);
  });
}

bool AccountsPreferencesViewController::storeSignature(const std::string& edited,
                                                       const std::string& accountID) {
  if (LibKestrun::getEmailSignatureForAccount(accountID) == edited) return false;
  LibKestrun::setEmailSignature(edited, accountID);
  return true;
}

void AccountsPreferencesViewController::tearDown() {
  tornDown_ = true;
  LibKestrun::stopListeningForIdentifier(this);
}

}  // namespace kestrun
