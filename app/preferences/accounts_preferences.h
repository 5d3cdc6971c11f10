// The Accounts pane (sidebar row 0): its sections stacked 24 points apart, each as wide as the pane:
// the maker account (HarnvikAccountView), the mail accounts (EmailAccountsView), the default
// sending address (DefaultAddressView) and the signatures (SignatureView). The pane is as tall as
// its sections plus three gaps.
//
// The pane keeps its sections current from the core's notifications, each handled on a later turn
// of the main queue than its delivery:
//
//   account invalidated, added, modified or removed; maker account linked; remote unlink
//                                      every section, then the window measures the pane again
//   user's state document applied      the mail accounts
//   new default account                the default address
//   any preference changed             the default address, then the signatures
//
// commitChanges() stores the signature being edited when it differs, exactly, from the stored one,
// and logs its length in UTF-16 units once: the common one while "Same for all accounts" is
// ticked, else the per-account editor's, under the account whose text the editor holds. It stores
// nothing the user has not seen: nothing while no common editor exists or the editor waits for its
// text, and an editor whose page has not finished loading still answers the text it was given. The
// window sends it before the pane goes, and the per-account editor before it shows another
// account. The page reports what is typed a moment later: the commit stores the text reported so
// far at once (the core may be gone before the page answers), then asks the page for its text
// (EditSignatureCellView::readPage) and stores that answer too, when it differs, once it comes,
// whatever has gone meanwhile; an editor that starts from the stored text meanwhile waits for it
// (signature_reads.h).
//
// The window may open before the core is installed: the sections then read nothing (no accounts,
// signed out, the common signature empty) and the commit stores nothing.
//
// The wheel over a section goes up the section's chain to the pane's view and its controller, which
// hands it to the window's scroll view.
//
// Ownership: the pane owns its view and sections. The listeners are
// registered under the pane and hold it weakly; tearDown() removes them, and work they scheduled
// before it does nothing. Threads: main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/preferences/default_address_view.h"
#include "app/preferences/email_accounts_view.h"
#include "app/preferences/harnvik_account_view.h"
#include "app/preferences/preference_pane_view_controller.h"
#include "app/preferences/signature_view.h"

namespace kestrun {

class AccountsPreferencesViewController : public PreferencePaneViewController, public SignatureCommitter {
 public:
  static constexpr double kSectionSpacing = 24;

  // Builds the view, the sections and their layout, and starts listening.
  void init() override;
  void commitChanges() override;
  void tearDown() override;

  // Every section, then the window's measure of the pane.
  void refreshAll();

  const std::shared_ptr<HarnvikAccountView>& harnvikAccountView() const { return harnvikAccountView_; }
  const std::shared_ptr<EmailAccountsView>& emailAccountsView() const { return emailAccountsView_; }
  const std::shared_ptr<DefaultAddressView>& defaultAddressView() const { return defaultAddressView_; }
  const std::shared_ptr<SignatureView>& signatureView() const { return signatureView_; }

 private:
  // Registers the listeners, each scheduling `work` on the pane.
  void listen();
  // Stores the signature of the account ("" the common one) when it differs from the stored one;
  // whether it did.
  static bool storeSignature(const std::string& edited, const std::string& accountID);

  std::shared_ptr<HarnvikAccountView> harnvikAccountView_;
  std::shared_ptr<EmailAccountsView> emailAccountsView_;
  std::shared_ptr<DefaultAddressView> defaultAddressView_;
  std::shared_ptr<SignatureView> signatureView_;
  bool tornDown_ = false;
};

}  // namespace kestrun
