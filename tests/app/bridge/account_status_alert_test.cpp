// The alert for trouble with a mail account: which payloads show it, its buttons, and what shows it
// again (a removal that fails, a re-authorisation that does not succeed). Alerts are answered from
// a script; an alert with no answer left stands for the user looking at it, and ends the chain.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "sample_account_fixture.h"
#include "seeded_accounts_fixture.h"
#include "ui/kit/alert.h"
#include "ui/kit/testing/scripted_answers.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::LibKestrun;
using kui::ScriptedAnswer;

Json status(Json reauthRequired, Json accountID = Json("A")) {
  return Json::object{{"title", "Account Needs Attention"},
                      {"message", "Your password no longer works."},
                      {"reauth_required", std::move(reauthRequired)},
                      {"account_id", std::move(accountID)}};
}

// What the shell's re-authorisation was asked, and its answer blocks, kept for the test to call.
struct ReauthRequests {
  struct Request {
    std::string address;
    int32_t emailType;
    LibKestrun::ReauthBlock done;
  };
  std::vector<Request> requests;
};

class AccountStatusAlertTest : public SeededAccountsTest {
 protected:
  AccountStatusAlertTest() {
    installCoreWithAccounts({accountRecord("A", "me@home.example", 2)});
    answers_.presenter().setFailureHandler(
        [this](const std::string& problem) { unanswered_.push_back(problem); });
  }
  ~AccountStatusAlertTest() override { LibKestrun::setReauthorizationHandler(nullptr); }

  void recordReauthorizations() {
    LibKestrun::setReauthorizationHandler(
        [this](const std::string& address, int32_t emailType, LibKestrun::ReauthBlock done) {
          reauth_.requests.push_back({address, emailType, std::move(done)});
        });
  }
  const std::vector<kui::Presentation>& shown() const { return answers_.presentations(); }

  kui::testing::ScriptedAnswers answers_;
  std::vector<std::string> unanswered_;
  ReauthRequests reauth_;
};

TEST_F(AccountStatusAlertTest, PayloadsOfTheWrongShapeShowNothing) {
  Json::object noTitle = status(Json(true)).object_items();
  noTitle.erase("title");
  Json::object numberMessage = status(Json(true)).object_items();
  numberMessage["message"] = 3;
  const Json payloads[] = {
      Json(),
      Json(Json::array{status(Json(true))}),
      Json(noTitle),
      Json(numberMessage),
      status(Json(true), Json(17)),
      status(Json("yes")),
      status(Json()),
  };
  for (const Json& payload : payloads) LibKestrun::handleGenericAccountStatusNotification(payload);
  loop_->drain();
  EXPECT_TRUE(shown().empty());
}

TEST_F(AccountStatusAlertTest, WithoutReauthorisationTheAlertHasOneOK) {
  for (const Json& reauthRequired : {Json(false), Json(0)}) {
    answers_.queue(ScriptedAnswer::pressButton(0));
    LibKestrun::handleGenericAccountStatusNotification(status(reauthRequired));
  }
  loop_->drain();
  ASSERT_EQ(shown().size(), 2u);
  for (const kui::Presentation& alert : shown()) {
    EXPECT_EQ(alert.messageText, "Account Needs Attention");
    EXPECT_EQ(alert.informativeText, "Your password no longer works.");
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
  }
  EXPECT_TRUE(unanswered_.empty());
}

// A re-authorisation that ends without success asks again; one that succeeds ends the matter.
TEST_F(AccountStatusAlertTest, ReauthorizeAsksTheShellAndAFailureShowsTheAlertAgain) {
  recordReauthorizations();
  answers_.queue(ScriptedAnswer::pressButtonTitled("Reauthorize"));
  LibKestrun::handleGenericAccountStatusNotification(status(Json(1)));
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0].buttons, (std::vector<std::string>{"Reauthorize", "Delete"}));
  EXPECT_EQ(shown()[0].response, kui::kAlertDefaultReturn);
  ASSERT_EQ(reauth_.requests.size(), 1u);
  EXPECT_EQ(reauth_.requests[0].address, "me@home.example");
  EXPECT_EQ(reauth_.requests[0].emailType, 2);

  answers_.queue(ScriptedAnswer::pressButtonTitled("Reauthorize"));
  reauth_.requests[0].done(false);
  loop_->drain();
  ASSERT_EQ(shown().size(), 2u);
  EXPECT_EQ(shown()[1].messageText, "Account Needs Attention");
  ASSERT_EQ(reauth_.requests.size(), 2u);

  reauth_.requests[1].done(true);
  loop_->drain();
  EXPECT_EQ(shown().size(), 2u);
  EXPECT_TRUE(unanswered_.empty());
}

TEST_F(AccountStatusAlertTest, ReauthorizeWithNoHandlerShowsTheAlertAgain) {
  answers_.queue(ScriptedAnswer::pressButtonTitled("Reauthorize"));
  LibKestrun::handleGenericAccountStatusNotification(status(Json(true)));
  loop_->drain();
  ASSERT_EQ(shown().size(), 2u);
  EXPECT_EQ(shown()[1].buttons, (std::vector<std::string>{"Reauthorize", "Delete"}));
  EXPECT_EQ(unanswered_.size(), 1u);
}

// The connection is down: the removal fails on the core thread, and the alert comes back on the
// main queue; the account stays.
TEST_F(AccountStatusAlertTest, ADeleteThatFailsShowsTheAlertAgain) {
  answers_.queue(ScriptedAnswer::pressButtonTitled("Delete"));
  LibKestrun::handleGenericAccountStatusNotification(status(Json(true)));
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0].response, kui::kAlertAlternateReturn);
  ASSERT_TRUE(drain_until([&] { return shown().size() == 2; }));
  EXPECT_EQ(shown()[1].messageText, "Account Needs Attention");
  EXPECT_EQ(unanswered_.size(), 1u);
  EXPECT_TRUE(LibKestrun::emailAccountWithID("A"));
}

// A removal the server takes ends the matter: no alert follows.
TEST_F(SampleAccountTest, ADeleteThatSucceedsRemovesTheAccountFromThisDevice) {
  const std::string id = add_sample_account();
  ASSERT_EQ(id, sample().account_id);
  kui::testing::ScriptedAnswers answers;
  answers.queue(ScriptedAnswer::pressButtonTitled("Delete"));
  LibKestrun::handleGenericAccountStatusNotification(status(Json(true), Json(id)));
  EXPECT_TRUE(drain_until([&] { return !LibKestrun::emailAccountWithID(id); }));
  // Anything the removal would hop to the main queue has been posted by now.
  run_on(BridgeProbe::core(), [] {});
  loop_->drain();
  EXPECT_EQ(answers.presentations().size(), 1u);
  EXPECT_FALSE(LibKestrun::hasAccounts());
}

}  // namespace
}  // namespace kestrun_test
