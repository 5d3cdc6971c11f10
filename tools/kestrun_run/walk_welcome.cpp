// The walk's steps in the welcome window, each taken by real input as the end-to-end tests take
// them: Return on the first step, the sign-in form's fields typed with Tab between them, a click on
// a provider, a click on each field of the provider's pages (where the page lays it out) and its
// text typed, Return for each step's default button (the typing: walk_page.cpp).
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/bridge/triage_values.h"
#include "app/controls/view_geometry.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/sidebar/sidebar_view_controller.h"
#include "app/preferences/accounts_preferences.h"
#include "app/preferences/email_accounts_view.h"
#include "app/preferences/preferences_table_cells.h"
#include "app/preferences/preferences_window_controller.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_controller.h"
#include "app/shell/welcome/add_account_with_oauth_view_controller.h"
#include "app/shell/welcome/add_account_with_password_view.h"
#include "app/shell/welcome/add_account_with_password_view_controller.h"
#include "app/shell/welcome/edit_account_details_view.h"
#include "app/shell/welcome/harnvik_auth_view_controller.h"
#include "app/shell/welcome/harnvik_login_view.h"
#include "app/shell/welcome/kt_welcome_form_controls.h"
#include "app/shell/welcome/pick_provider_view.h"
#include "app/shell/welcome/welcome_window.h"
#include "app/shell/welcome_window_controller.h"
#include "core/foundation/email_account_type.h"
#include "tools/sync_server/sample_mailbox.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "walk.h"
#include "walk_input.h"

namespace kestrun_run {

namespace {

// The welcome window's controller, which the states have shown.
std::shared_ptr<kestrun::WelcomeWindowController> welcome() {
  auto controller = kestrun::WelcomeWindowController::createdWelcomeWindowController();
  if (!controller) throw std::runtime_error("no welcome window shows");
  return controller;
}

std::shared_ptr<kui::Window> welcomeWindow() {
  const std::shared_ptr<kui::Window> window = welcome()->welcomeWindow();
  if (!window) throw std::runtime_error("no welcome window shows");
  return window;
}

// The server's sample iCloud mailbox, added by its password once the first account's inbox shows.
const sync_server::SampleAccount& secondMailbox() {
  for (const sync_server::SampleAccount& account : sync_server::sample_accounts())
    if (account.type == static_cast<int>(libkestrun::EmailAccountType::ICloud)) return account;
  throw std::logic_error("the server's sample holds no iCloud mailbox");
}

}  // namespace

void Walk::signIn() {
  // The first step's "Sign in with Harnvik" is its default button.
  const std::shared_ptr<kui::Window> window = welcomeWindow();
  if (!kui::testing::waitForFrame(*window)) throw std::runtime_error("the welcome window draws nothing");
  kui::testing::RealInput input(*window);
  check(input.key("Return"), "Return on the welcome step");
  std::shared_ptr<kestrun::HarnvikLoginView> form;
  waitFor(
      [&] {
        const auto step = welcome()->harnvikAuthViewController();
        form = step ? step->harnvikLoginView() : nullptr;
        return form && form->window() == window.get();
      },
      "the sign-in form");
  // The form comes with its address field holding the keys.
  typeInto(*form->emailField(), kSampleMakerEmail);
  check(input.key("Tab"), "Tab to the password");
  typeInto(*form->passwordField(), kSampleMakerPassword);
  picture("harnvik-sign-in", windowsShown());
  check(input.key("Return"), "Return on the sign-in form");
  std::printf("signing in to the maker account as %s\n", kSampleMakerEmail);
}

void Walk::addMailAccount() {
  const std::shared_ptr<kui::Window> window = welcomeWindow();
  const std::shared_ptr<kestrun::PickProviderView> picker = welcome()->pickProviderView();
  waitFor([&] { return picker->window() == window.get(); }, "the provider picker");
  if (!kui::testing::waitForFrame(*window)) throw std::runtime_error("the provider picker draws nothing");
  kui::testing::RealInput input(*window);
  check(input.click(middle(inWindow(*picker->gmailButton()))), "click on Gmail");
  std::shared_ptr<kestrun::AddAccountWithOAuthViewController> step;
  waitFor(
      [&] {
        step = std::dynamic_pointer_cast<kestrun::AddAccountWithOAuthViewController>(
            welcome()->addAccountViewController());
        return step && step->webView() && step->webView()->window() == window.get();
      },
      "the Gmail step");
  // Held: the step goes when the account is added.
  const std::shared_ptr<kui::WebView> page = step->webView();
  waitForPage(*page, "document.querySelector('input[name=password]') !== null",
              "the provider's sign-in page");
  std::printf("provider's sign-in page: %s\n", kSampleMailAddress);
  // Each field is clicked and typed into as the page lays it out.
  typeIntoPage(input, *page, "input[name=email]", kSampleMailAddress);
  typeIntoPage(input, *page, "input[name=password]", kSampleMailPassword);
  waitForPageDrawn(*page, "the provider's sign-in page drawn with its fields typed");
  picture("provider-sign-in", windowsShown());
  check(input.key("Return"), "Return for \"Next\"");
  waitForPage(*page, "document.querySelector('button[value=allow]') !== null", "the provider's consent page");
  waitForPageDrawn(*page, "the provider's consent page drawn");
  picture("provider-consent", windowsShown());
  std::printf("provider's consent page: Allow\n");
  check(input.click(onPage(*page, "button[value=allow]")), "click on \"Allow\"");
  // The redirect's code adds the account; the no-accounts state then moves on to the inbox.
  waitForState("KSAppStateInbox");
  const std::optional<kestrun::EmailAccount>& added = welcome()->editAccountDetailsView()->emailAccount();
  if (!added) throw std::runtime_error("the account details show no account");
  accountID_ = added->accountID();
  std::printf("mail account added: %s\n", added->emailAddress().c_str());
}

void Walk::finishAccountDetails() {
  const std::shared_ptr<kui::Window> window = welcomeWindow();
  const std::shared_ptr<kestrun::EditAccountDetailsView> details = welcome()->editAccountDetailsView();
  // The name field holds the keys as the step shows; Return is its "Done".
  waitFor([&] { return kestrun::KestrunView::hasFirstResponder(*details->emailNameField()); },
          "the account details' name field holding the keys");
  kui::testing::RealInput input(*window);
  check(input.key("Return"), "Return on the account details");
}

void Walk::addSecondAccount() {
  // The preferences show their Accounts pane, whose "Add Account" opens the provider picker.
  const auto preferences = kestrun::PreferencesWindowController::createdPreferencesWindowController();
  if (!preferences || !preferences->window()) throw std::runtime_error("no preferences window shows");
  const std::shared_ptr<kui::Window> preferencesWindow = preferences->window();
  std::shared_ptr<kui::View> addAccount;
  waitFor(
      [&] {
        const auto pane = std::dynamic_pointer_cast<kestrun::AccountsPreferencesViewController>(
            preferences->currentViewController());
        const std::shared_ptr<kestrun::EmailAccountsView> accounts =
            pane ? pane->emailAccountsView() : nullptr;
        const auto header = accounts ? std::dynamic_pointer_cast<kestrun::KTPreferencesTableViewLabelCell>(
                                           accounts->tableView()->viewAtRow(0, false))
                                     : nullptr;
        addAccount = header && header->controls().size() == 1 ? header->controls().front() : nullptr;
        return addAccount && addAccount->window() == preferencesWindow.get();
      },
      "the Accounts pane's \"Add Account\"");
  if (!kui::testing::waitForFrame(*preferencesWindow))
    throw std::runtime_error("the Accounts pane draws nothing");
  kui::testing::RealInput preferencesInput(*preferencesWindow);
  check(preferencesInput.click(middle(inWindow(*addAccount))), "click on \"Add Account\"");

  std::shared_ptr<kestrun::PickProviderView> picker;
  std::shared_ptr<kui::Window> window;
  waitFor(
      [&] {
        const auto controller = kestrun::WelcomeWindowController::createdWelcomeWindowController();
        picker = controller ? controller->pickProviderView() : nullptr;
        window = controller ? controller->welcomeWindow() : nullptr;
        return window && window->isVisible() && picker && picker->window() == window.get();
      },
      "the provider picker");
  if (!kui::testing::waitForFrame(*window)) throw std::runtime_error("the provider picker draws nothing");
  kui::testing::RealInput input(*window);
  check(input.click(middle(inWindow(*picker->icloudButton()))), "click on iCloud");
  std::shared_ptr<kestrun::AddAccountWithPasswordView> form;
  waitFor(
      [&] {
        const auto step = std::dynamic_pointer_cast<kestrun::AddAccountWithPasswordViewController>(
            welcome()->addAccountViewController());
        form = step ? step->addAccountWithPasswordView() : nullptr;
        return form && form->window() == window.get();
      },
      "the iCloud step");
  // The form comes with its address field holding the keys; Return is its "Sign into iCloud".
  typeInto(*form->emailAddressField(), secondMailbox().address);
  check(input.key("Tab"), "Tab to the password");
  typeInto(*form->passwordField(), secondMailbox().password);
  picture("second-account-sign-in", {window});
  check(input.key("Return"), "Return on the iCloud step");
  // Added from the preferences, the account shows there, its row open for editing, and the
  // welcome window goes.
  std::string added;
  waitFor(
      [&] {
        if (kestrun::WelcomeWindowController::createdWelcomeWindowController() && window->isVisible())
          return false;
        const auto pane = std::dynamic_pointer_cast<kestrun::AccountsPreferencesViewController>(
            preferences->currentViewController());
        if (!pane || !pane->emailAccountsView()) return false;
        for (const kestrun::EmailAccount& account : pane->emailAccountsView()->emailAccounts())
          if (account.emailAddress() == secondMailbox().address &&
              pane->emailAccountsView()->editableAccountIDs().count(account.accountID()) == 1)
            added = account.accountID();
        return !added.empty();
      },
      "the second account open in the Accounts pane");
  std::printf("second mail account added by password: %s, open in the Accounts pane\n",
              secondMailbox().address.c_str());

  // The main window lists both accounts in its sidebar and, once the second account's first sync
  // is in, all of its inbox's conversations among the first one's.
  const auto main = kestrun::MainWindowController::createdMainWindowController();
  if (!main || !main->mainWindow()) throw std::runtime_error("no main window shows");
  const jsonette::Json atServer = server_.ask(jsonette::Json::object{
      {"op", "items"}, {"account_id", added}, {"state", kestrun::toInt(kestrun::ItemState::Inbox)}});
  const size_t secondInbox = atServer["items"].array_items().size();
  const auto inbox = kestrun::InboxViewController::inboxViewController();
  waitFor(
      [&] {
        if (main->sidebarViewController()->emailAccounts().size() != 2) return false;
        bool first = false;
        size_t second = 0;
        for (int64_t row = inbox->firstRowNumber(); row <= inbox->lastRowNumber(); ++row) {
          const std::optional<kestrun::Item> item = inbox->itemAtRow(row);
          if (!item) continue;
          first = first || item->accountID() == accountID_;
          second += item->accountID() == added ? 1 : 0;
        }
        return first && second == secondInbox;
      },
      "both accounts in the sidebar, the second one's " + std::to_string(secondInbox) +
          " conversations in the inbox");
  std::string accounts;
  for (const kestrun::EmailAccount& account : main->sidebarViewController()->emailAccounts())
    accounts += (accounts.empty() ? "" : ", ") + account.emailAddress();
  std::printf("sidebar accounts: %s\n", accounts.c_str());
  printInbox("inbox with both accounts");
  pictureMain("inbox-two-accounts");
}

}  // namespace kestrun_run
