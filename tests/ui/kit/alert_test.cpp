// Alerts and file panels answer through their continuations from scripted answers, in order; an
// alert that finds no answer fails the test with its message text.
#include "ui/kit/alert.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/file_panel.h"
#include "ui/kit/testing/log_capture.h"
#include "ui/kit/testing/scripted_answers.h"
#include "ui/kit/window.h"

namespace {

using kui::Alert;
using kui::ScriptedAnswer;
using kui::testing::ScriptedAnswers;

// Four alerts take the four queued answers in order, two from each way of building an alert. No
// run loop is turned here, so every continuation has to have run before the checks at the end.
TEST(AlertTest, ScriptedAnswersInOrderInBothForms) {
  // The alerts are never handed this object, yet they take their answers from it, so it must exist
  // before the first one runs.
  ScriptedAnswers answers;
  answers.queue(ScriptedAnswer::pressButton(1));
  answers.queue(ScriptedAnswer::pressButtonTitled("Cancel"));
  answers.queue(ScriptedAnswer::pressButtonTitled("From Kestrun Everywhere"));
  answers.queue(ScriptedAnswer::pressButton(0, true));
  std::vector<int64_t> responses;
  auto note = [&](int64_t response) { responses.push_back(response); };

  auto discard = Alert::create();
  discard->setMessageText("Do you want to discard your message?");
  discard->addButtonWithTitle("OK");
  discard->addButtonWithTitle("Cancel");
  // Index 1 is the second button added, "Cancel", so the response is kAlertSecondButtonReturn: in
  // this form the code follows the order of adding.
  discard->runModal(note);

  // The same title "Cancel" answers kAlertAlternateReturn here, because this form gives codes by
  // role: default, alternate, other. The nullopt leaves the other button out, so only two titles
  // are recorded.
  Alert::alertWithMessageText("Sign out?", "OK", "Cancel", std::nullopt, "Are you sure?")->runModal(note);

  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 400, 300), kui::kWindowStyleTitled);
  // The answer is matched by title to the third button argument, hence kAlertOtherReturn.
  Alert::alertWithMessageText("Do you really want to remove this account?", "From this Device", "Cancel",
                              "From Kestrun Everywhere", "")
      ->beginSheetModalForWindow(*window, note);

  auto suppressible = Alert::create();
  suppressible->setMessageText("Kestrun Out of Date");
  suppressible->setShowsSuppressionButton(true);
  suppressible->runModal(note);  // no button added: "OK" alone

  EXPECT_EQ(responses, (std::vector<int64_t>{kui::kAlertSecondButtonReturn, kui::kAlertAlternateReturn,
                                             kui::kAlertOtherReturn, kui::kAlertFirstButtonReturn}));
  // The `true` in the last queued answer ticks the suppression box, and the alert still holds that
  // state after it has closed.
  EXPECT_EQ(suppressible->suppressionButtonState(), 1);
  // An assertion, since the lines below index up to 3.
  ASSERT_EQ(answers.presentations().size(), 4u);
  EXPECT_EQ(answers.presentations()[1].buttons, (std::vector<std::string>{"OK", "Cancel"}));
  EXPECT_TRUE(answers.presentations()[2].asSheet);
  EXPECT_EQ(answers.presentations()[3].buttons, (std::vector<std::string>{"OK"}));
}

// Codes stay with the role, not the position: without an alternate, "Other" moves up to index 1
// but still answers kAlertOtherReturn. A missing default title becomes "OK".
TEST(AlertTest, TheOtherButtonKeepsItsAnswerWithoutAnAlternate) {
  auto alert = Alert::alertWithMessageText("m", std::nullopt, std::nullopt, "Other", "");
  EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"OK", "Other"}));
  EXPECT_EQ(alert->responseForButton(0), kui::kAlertDefaultReturn);
  EXPECT_EQ(alert->responseForButton(1), kui::kAlertOtherReturn);
}

TEST(AlertTest, AFourthButtonIsRefused) {
  // Has to be in place before the refused call so that its error is caught.
  kui::testing::LogCapture log;
  auto alert = Alert::create();
  for (const char* title : {"One", "Two", "Three"}) EXPECT_TRUE(alert->addButtonWithTitle(title));
  EXPECT_FALSE(alert->addButtonWithTitle("Four"));
  EXPECT_EQ(alert->buttonTitles().size(), 3u);
  EXPECT_EQ(log.messages(kui::LogLevel::kError).size(), 1u);
}

// An alert with no answer queued fails the test, naming it; its continuation never runs.
void showUnanswered() {
  ScriptedAnswers answers;
  auto alert = Alert::create();
  alert->setMessageText("Kestrun is Corrupted");
  // EXPECT_NONFATAL_FAILURE accepts exactly one failure, so if this continuation ran, its
  // ADD_FAILURE would be a second one and the test would fail.
  alert->runModal([](int64_t) { ADD_FAILURE() << "answered"; });
}

TEST(AlertTest, AnUnansweredAlertFailsWithItsMessage) {
  EXPECT_NONFATAL_FAILURE(showUnanswered(),
                          "an alert \"Kestrun is Corrupted\" appeared with no answer queued");
}

// The queued answer is for an alert but a save panel appears first. That mismatch must be the only
// failure reported, so the answer is then used up by an alert run directly on the presenter.
void answerAPanelAsAnAlert() {
  ScriptedAnswers answers;
  answers.queue(ScriptedAnswer::pressButton(0));
  kui::SavePanel::create()->begin([](int64_t) {});
  answers.presenter().runAlert(Alert::create(), nullptr, nullptr);  // takes the answer left over
}

TEST(AlertTest, AnAnswerOfTheWrongKindFails) {
  EXPECT_NONFATAL_FAILURE(answerAPanelAsAnAlert(), "a save panel \"\" appeared where an alert was expected");
}

TEST(FilePanelTest, PanelsAnswerWithTheChosenFiles) {
  ScriptedAnswers answers;
  answers.queue(ScriptedAnswer::open({"/tmp/a.pdf", "/tmp/b.png"}));
  // A cancel names the kind of panel it is meant for, as answers are checked against what appears.
  answers.queue(ScriptedAnswer::cancelPanel(ScriptedAnswer::Kind::kOpenPanel));
  answers.queue(ScriptedAnswer::saveAs("/tmp/saved.pdf"));
  std::vector<int64_t> responses;
  auto open = kui::OpenPanel::create();
  open->setAllowsMultipleSelection(true);
  open->begin([&](int64_t response) { responses.push_back(response); });
  EXPECT_EQ(open->urls(), (std::vector<std::string>{"/tmp/a.pdf", "/tmp/b.png"}));
  auto cancelled = kui::OpenPanel::create();
  cancelled->begin([&](int64_t response) { responses.push_back(response); });
  // After a cancel the panel has no file to give.
  EXPECT_FALSE(cancelled->url());
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 400, 300), kui::kWindowStyleTitled);
  auto save = kui::SavePanel::create();
  save->setNameFieldStringValue("report.pdf");
  save->beginSheetModalForWindow(*window, [&](int64_t response) { responses.push_back(response); });
  // The chosen path comes from the answer; the suggested name "report.pdf" does not affect it.
  EXPECT_EQ(save->url(), "/tmp/saved.pdf");
  EXPECT_EQ(responses,
            (std::vector<int64_t>{kui::kModalResponseOK, kui::kModalResponseCancel, kui::kModalResponseOK}));
  EXPECT_TRUE(answers.presentations()[2].asSheet);
}

}  // namespace
