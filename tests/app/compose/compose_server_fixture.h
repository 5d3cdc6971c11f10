// The compose view over the real core and bridge, synced with the sample mailbox of the local sync
// server: the bundle as built, the virtual clock of the headless loop, scripted alert answers, the
// event logger over a ledger in the test's folder, and a recording page that the test answers as
// the compose page would. Readers of what the server received of a draft and of a sent e-mail.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/compose/compose_view.h"
#include "app/inbox/inbox_view_controller.h"
#include "compose_page_fixture.h"
#include "support/event_log.h"
#include "tests/app/bridge/handoff.h"
#include "tests/app/bridge/sample_account_fixture.h"
#include "ui/kit/bundle.h"
#include "ui/kit/testing/scripted_answers.h"

namespace kestrun_test {

// What the host of a compose view heard.
struct RecordingComposeHost : kestrun::ComposeViewDelegate {
  void emailSent(kestrun::ComposeView& /*view*/) override { calls.push_back("emailSent"); }
  void dismissComposeView(kestrun::ComposeView& /*view*/) override { calls.push_back("dismissComposeView"); }
  std::vector<std::string> calls;
};

class ComposeServerTest : public SampleAccountTest {
 protected:
  using ComposeView = kestrun::ComposeView;
  using ComposeViewType = kestrun::ComposeViewType;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(sync_sample_account());
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{kBundleIdentifier, "4.1", kBundleVersion, KESTRUN_BUNDLE_RESOURCES}));
    primaryID_ = kestrun::LibKestrun::accountIDForEmailAddress(sample().address);
    ASSERT_FALSE(primaryID_.empty());
  }
  ~ComposeServerTest() override { kestrun::InboxViewController::reset(); }

  static kui::RecordingWebView& page(const ComposeView& view) {
    return static_cast<kui::RecordingWebView&>(view.composeWebView()->webView());
  }

  // A view with its page loaded.
  static std::shared_ptr<ComposeView> loaded(std::shared_ptr<ComposeView> view) {
    page(*view).finishLoad();
    return view;
  }

  // The page pushes its body, as it does after every change of it.
  static void pushBody(ComposeView& view, const jsonette::Json& frozen) {
    ASSERT_TRUE(
        page(view).postMessage("kestrunBridge", "kestrun",
                               jsonette::Json::object{{"handlerName", "frozenDraft"}, {"data", frozen}}));
  }
  static void typeBody(ComposeView& view, const std::string& html) {
    pushBody(view, jsonette::Json::object{{"message", html}, {"isFullBody", false}});
  }

  // The questions the view asked the page through `handler`, oldest first: their callback ids.
  static std::vector<long long> questions(const ComposeView& view, const std::string& handler) {
    std::vector<long long> ids;
    for (const jsonette::Json& envelope : deliveredEnvelopes(page(view))) {
      if (envelope["handlerName"] == jsonette::Json(handler)) {
        ids.push_back(static_cast<long long>(envelope["callbackId"].number_value()));
      }
    }
    return ids;
  }

  // The page answers the view's latest question of `handler`.
  static void answer(ComposeView& view, const std::string& handler, const jsonette::Json& data) {
    const std::vector<long long> asked = questions(view, handler);
    ASSERT_FALSE(asked.empty()) << "the page was not asked " << handler;
    ASSERT_TRUE(
        page(view).postMessage("kestrunBridge", "kestrun",
                               jsonette::Json::object{{"responseId", asked.back()}, {"responseData", data}}));
  }

  bool removed(const std::string& draftID) const {
    for (const jsonette::Json& params : received("USER_ITEM_REMOVE")) {
      if (params["_id"] == jsonette::Json(draftID)) return true;
    }
    return false;
  }
  // The request that sent the e-mail with the id to the server ({"doc", "full_body", ...}); null
  // when none.
  jsonette::Json sentEmail(const std::string& emailID) const {
    for (const jsonette::Json& params : received("EMAIL_SAVE")) {
      if (params["doc"]["_id"] == jsonette::Json(emailID)) return params;
    }
    return nullptr;
  }

  // Moves the virtual clock, then waits until the server has what the core sent meanwhile.
  void advanceAndSettle(std::chrono::milliseconds by) {
    loop_->advance(by);
    ASSERT_NO_FATAL_FAILURE(settle());
  }

  // A stored e-mail of the sample mailbox that someone else sent; with `withCc`, one whose reply to
  // all has copies.
  std::optional<kestrun::Email> receivedEmail(bool withCc) const {
    for (const kestrun::Item& item : kestrun::Api::getLatestNumberOfItemsInInbox(1000)) {
      for (const kestrun::Email& email : item.emails()) {
        if (email.sent()) continue;
        if (!withCc || !email.generateCcContactsForEmailReply(sample().address).empty()) return email;
      }
    }
    return std::nullopt;
  }

  // Adds another sample account, or an alias of the sample one, through the server; the id of the
  // account, or what went wrong.
  static std::string addAccount(const sync_server::SampleAccount& account) {
    auto added = std::make_shared<Handoff<std::string>>();
    // Gmail signs in with an access code, the others with a password.
    const std::string& passToken = account.type == 1 ? account.access_code : account.password;
    kestrun::Api::addEmailAccountForEmail(
        account.address, passToken, account.type, [added](const std::string& id) { added->set(id); },
        [added](kestrun::KSAccountActionErrorType error) {
          added->set("failed " + std::to_string(int(error)));
        });
    return added->wait().value_or("no answer");
  }
  std::string addAlias(const std::string& address) const {
    auto added = std::make_shared<Handoff<std::string>>();
    kestrun::Api::addAliasForAccount(
        primaryID_, address, [added](const std::string& id) { added->set(id); },
        [added](kestrun::KSAccountActionErrorType error) {
          added->set("failed " + std::to_string(int(error)));
        });
    if (added->wait() != primaryID_) return "failed";
    return kestrun::LibKestrun::accountIDForEmailAddress(address);
  }

  bool logged(kui::LogLevel level, const std::string& message) const {
    const std::vector<std::string> messages = log_.messages(level);
    return std::find(messages.begin(), messages.end(), message) != messages.end();
  }

  static std::string draftID(const ComposeView& view) { return view.draft().value().draftId().value_or(""); }

  kui::testing::ScriptedAnswers answers_;
  ScopedEventLog events_{dir_.file("events")};
  RecordingComposeHost host_;
  std::string primaryID_;
};

}  // namespace kestrun_test
