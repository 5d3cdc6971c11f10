// Sending from the compose view over the sample mailbox of the local sync server: when Send is
// enabled, the alerts that refuse, what the server receives of the sent e-mail and of the draft,
// the sent-message event, and the view's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/compose/compose_view.h"
#include "compose_server_fixture.h"
#include "ui/kit/responder.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::Draft;
using kestrun::EmailName;
using kestrun::LibKestrun;
using kui::ScriptedAnswer;
using std::chrono::milliseconds;

// Sending happens in two halves, and the helpers follow them. The send command makes the view ask
// its page for the e-mail through "getEmail", and nothing leaves until the test answers that
// question in the page's place. So a test fills the recipients, calls sendCommand, then either
// answerAndSettle for a send that reaches the server or sendToAnAlert for one that is refused. The
// host, the event log and the scripted alerts belong to the fixture and gather what every view of
// one test does, so their counts run on from view to view.
class ComposeSendingTest : public ComposeServerTest {
 protected:
  // A new message from the sample account, its page loaded.
  std::shared_ptr<ComposeView> newMessage() {
    return loaded(ComposeView::makeWithTypeToEmailAddress({}, ComposeViewType::kNew, nullptr, std::nullopt,
                                                          std::nullopt, false, &host_));
  }

  // Fills a recipient field: tokens for the addresses, then text typed after them.
  static void fill(kestrun::KTContactField& field, const std::vector<std::string>& tokens,
                   const std::string& typed) {
    for (const std::string& token : tokens) field.addEmailAddress(token);
    // Inserted text stays as typed and does not become a token, which is how the tests get a
    // half-typed address; an empty string leaves the field untouched.
    if (!typed.empty()) field.contactField()->insertText(typed);
  }

  // Presses Command-Return (the send command): whether the page was asked for the e-mail.
  static bool sendCommand(ComposeView& view) {
    // The page keeps its record of earlier questions, so a send shows as growth in their number: 0
    // to 1 is a send, 1 to 1 is none.
    const size_t before = questions(view, "getEmail").size();
    // The view handles the command even when Send is disabled, so the result of tryToPerform
    // cannot tell whether anything was sent; the question to the page does.
    EXPECT_TRUE(view.tryToPerform(ComposeView::kSendAction, nullptr));
    return questions(view, "getEmail").size() > before;
  }

  // Sends with the page answering `body`, when the send ends in an alert: its first button pressed.
  void sendToAnAlert(ComposeView& view, const std::string& body) {
    // A fatal failure here leaves this helper alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    ASSERT_TRUE(sendCommand(view));
    // Queued before the page answers, because the alert comes up while that answer is handled; the
    // tests read the presentation straight afterwards without running the loop.
    answers_.queue(ScriptedAnswer::pressButton(0));
    answer(view, "getEmail", Json::object{{"message", body}, {"isFullBody", false}});
  }

  // The page answers "getEmail"; the request that sent the e-mail to the server.
  Json answerAndSettle(ComposeView& view, const Json& message, const std::string& emailID) {
    answer(view, "getEmail", message);
    // The outcome of the wait is not checked here. If the e-mail does not arrive, the method
    // returns null and the caller's is_object check fails.
    wait_until([&] { return !sentEmail(emailID).is_null(); });
    // Lets the rest of the send's traffic, such as the removal of the draft, reach the server
    // before the caller looks for it.
    settle();
    return sentEmail(emailID);
  }

  static std::vector<std::string> addressesOf(const Json& list) {
    std::vector<std::string> result;
    for (const Json& entry : list.array_items()) result.push_back(entry["address"].string_value());
    return result;
  }
};

// The fields rank To, Cc, Bcc, and the last one holding anything decides. With "ada@exa"
// half-typed in To and a token in Cc, Cc decides and Send is enabled; with tokens in To and Cc but
// "cy" half-typed in Bcc, Bcc decides and it is not. Inside one field, text typed after a token
// counts against it.
TEST_F(ComposeSendingTest, TheLastFieldWithTextDecidesWhetherSendIsEnabled) {
  struct Field {
    std::vector<std::string> tokens;
    std::string typed;
  };
  const struct {
    const char* what;
    Field to, cc, bcc;
    // The one expectation for four ways of asking: hasRecipient, isReadyToSend, the validation of
    // the menu item and the command itself. A token without "@" still enables Send, since
    // addresses are checked after the page has answered.
    bool enabled;
  } cases[] = {
      {"all empty", {}, {}, {}, false},
      {"a token in To", {{"ada@example.net"}, ""}, {}, {}, true},
      {"half-typed To", {{}, "ada@exa"}, {}, {}, false},
      {"a token then half-typed text in To", {{"ada@example.net"}, "bo"}, {}, {}, false},
      {"To complete, Cc half-typed", {{"ada@example.net"}, ""}, {{}, "bo@exa"}, {}, false},
      {"To half-typed, Cc complete", {{}, "ada@exa"}, {{"bo@example.net"}, ""}, {}, true},
      {"Bcc alone", {}, {}, {{"cy@example.net"}, ""}, true},
      {"To and Cc complete, Bcc half-typed",
       {{"ada@example.net"}, ""},
       {{"bo@example.net"}, ""},
       {{}, "cy"},
       false},
      {"a token without @", {{"bob"}, ""}, {}, {}, true},
  };
  kui::UserInterfaceItem send;
  send.action = ComposeView::kSendAction;
  // An action that is not the send action has to be refused in every case, which shows that
  // validation looks at the action and not just at the recipients.
  kui::UserInterfaceItem other;
  other.action = "changeFont";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh view for each case, since fill adds to a field and does not clear it.
    auto view = newMessage();
    fill(*view->toField(), c.to.tokens, c.to.typed);
    fill(*view->ccField(), c.cc.tokens, c.cc.typed);
    fill(*view->bccField(), c.bcc.tokens, c.bcc.typed);
    EXPECT_EQ(view->hasRecipient(), c.enabled);
    EXPECT_EQ(view->isReadyToSend(), c.enabled) << "the Send button follows every change";
    EXPECT_EQ(view->validateUserInterfaceItem(send), c.enabled);
    EXPECT_FALSE(view->validateUserInterfaceItem(other));
    EXPECT_EQ(sendCommand(*view), c.enabled) << "the command sends only when enabled";
  }
}

TEST_F(ComposeSendingTest, HalfTypedToAndACcTokenSendToBothThenTheDraftIsGone) {
  auto view = newMessage();
  // Copied now, with its e-mail id, because the view holds no draft after sending and the checks
  // below still need both ids.
  const Draft draft = view->draft().value();
  const std::string emailID = draft.eventualEmailId().value();
  fill(*view->ccField(), {"bo@example.net"}, "");
  // Left as typed text on purpose: the send has to split it into the name "Ada Brennan" and the
  // address. Send is enabled by the token in Cc, the last field with content.
  fill(*view->toField(), {}, "Ada Brennan <ada@example.net>");
  view->subjectField()->setStringValue("Plans");
  // Puts the draft on the server first, so that its removal can be observed later and one save is
  // the baseline for the final count.
  view->saveDraft();
  ASSERT_NO_FATAL_FAILURE(settle());
  ASSERT_EQ(savesOf(draftID(*view)).size(), 1u);
  ASSERT_TRUE(sendCommand(*view));

  const Json sent = answerAndSettle(
      *view, Json::object{{"message", "<div>Hi both</div>"}, {"isFullBody", false}}, emailID)["doc"];
  ASSERT_TRUE(sent.is_object()) << "nothing sent";
  EXPECT_EQ(addressesOf(sent["to"]), std::vector<std::string>{"ada@example.net"});
  EXPECT_EQ(sent["to"][0]["name"], Json("Ada Brennan"));
  EXPECT_EQ(addressesOf(sent["cc"]), std::vector<std::string>{"bo@example.net"});
  EXPECT_EQ(sent["subject"], Json("Plans"));
  EXPECT_EQ(sent["conversation"], Json("<div>Hi both</div>"));

  EXPECT_FALSE(view->draft()) << "the view holds no draft";
  EXPECT_TRUE(removed(draft.draftId().value())) << "the draft is deleted";
  EXPECT_EQ(host_.calls, std::vector<std::string>{"emailSent"});
  EXPECT_TRUE(logged(kui::LogLevel::kInfo, "Sending email"));
  EXPECT_EQ(events_.lastType(), "user_sent_message");
  const Json data = events_.lastData();
  EXPECT_EQ(data["type"], Json("new_message"));
  EXPECT_EQ(data["num_to"], Json(1));
  EXPECT_EQ(data["num_cc"], Json(1));
  EXPECT_EQ(data["num_bcc"], Json(0));
  // The length counts the markup too: 5 for the opening tag, 7 for "Hi both" and 6 for the closing
  // tag make 18.
  EXPECT_EQ(data["length"], Json(static_cast<int>(std::string("<div>Hi both</div>").size())));
  EXPECT_EQ(data["note_to_self"], Json(false));
  EXPECT_EQ(data["from_alias"], Json(false));

  // Later saves and a second answer find no draft: nothing more reaches the server.
  view->setDirty(true);
  view->saveDraftIfNeeded();
  answer(*view, "getEmail", Json::object{{"message", "<div>Hi both</div>"}, {"isFullBody", false}});
  // Longer than the 5000 ms within which the other tests see an autosave arrive, so a save still
  // pending would show up as a second one.
  advanceAndSettle(milliseconds(6000));
  EXPECT_EQ(savesOf(draft.draftId().value()).size(), 1u);
  EXPECT_EQ(host_.calls.size(), 1u);
}

TEST_F(ComposeSendingTest, AViewItsHostLetsGoBeforeThePageAnswersStillSends) {
  // What the test keeps once the view is let go. The weak pointer does not prolong the view's
  // life, and the page is a plain pointer, so check that the view has not expired before using it.
  struct Asked {
    std::weak_ptr<ComposeView> view;
    kui::RecordingWebView* page;
    long long question;
    std::string draftID;
    std::string emailID;
  };
  // Send is pressed, then the host lets the view go before the page answers.
  auto sendAndLetGo = [this]() -> Asked {
    // This is the test's one strong reference and it ends with the lambda, so from then on the
    // view lives only if the pending question holds it.
    auto view = newMessage();
    fill(*view->toField(), {"ada@example.net"}, "");
    EXPECT_TRUE(sendCommand(*view));
    return {view, &page(*view), questions(*view, "getEmail").back(), draftID(*view),
            view->draft()->eventualEmailId().value()};
  };

  // The page answers: the message reaches the server, and the view goes afterwards.
  const Asked answered = sendAndLetGo();
  ASSERT_FALSE(answered.view.expired()) << "the question holds the view";
  // Posted by hand in the form that answer uses, because answer needs the view itself and the test
  // has just its page.
  ASSERT_TRUE(answered.page->postMessage(
      "kestrunBridge", "kestrun",
      Json::object{{"responseId", answered.question},
                   {"responseData", Json::object{{"message", "<div>Bye</div>"}, {"isFullBody", false}}}}));
  ASSERT_TRUE(wait_until([&] { return !sentEmail(answered.emailID).is_null(); }));
  ASSERT_NO_FATAL_FAILURE(settle());
  EXPECT_EQ(sentEmail(answered.emailID)["doc"]["conversation"], Json("<div>Bye</div>"));
  EXPECT_TRUE(removed(answered.draftID));
  EXPECT_EQ(host_.calls, std::vector<std::string>{"emailSent"});
  // Runs the work left on the loop, which may still hold a reference to the view; the expiry is
  // checked after that.
  loop_->drain();
  EXPECT_TRUE(answered.view.expired()) << "the view goes once it has sent";

  // The page's process ends before it answers: the view goes, and nothing is sent.
  const Asked lost = sendAndLetGo();
  ASSERT_FALSE(lost.view.expired());
  // Ending the page's process has to release the unanswered question, otherwise the view would
  // wait for a reply that cannot come.
  lost.page->terminateWebProcess();
  loop_->drain();
  EXPECT_TRUE(lost.view.expired()) << "a page that cannot answer does not keep the view";
  ASSERT_NO_FATAL_FAILURE(settle());
  EXPECT_TRUE(sentEmail(lost.emailID).is_null());
  EXPECT_FALSE(removed(lost.draftID));
}

TEST_F(ComposeSendingTest, RefusalsAlertAndKeepTheDraft) {
  auto view = newMessage();
  const std::string id = draftID(*view);
  const std::string emailID = view->draft()->eventualEmailId().value();
  typeBody(*view, "<div>Hello</div>");
  // Leaves the autosave of the typed body pending when Send is pressed: 1000 ms pass here and 4000
  // ms after the refusal, which makes 5000 ms in all.
  advanceAndSettle(milliseconds(1000));

  // No recipient: the Send button alerts, and the autosave stays.
  answers_.queue(ScriptedAnswer::pressButton(0));
  // Calls the button's handler directly, since the alert for missing recipients is reached through
  // the button; the send command does nothing while Send is disabled.
  view->composeControls()->sendButtonHandler(nullptr);
  ASSERT_EQ(answers_.presentations().size(), 1u);
  EXPECT_EQ(answers_.presentations()[0].messageText, "Please specify at least one recipient");
  EXPECT_EQ(answers_.presentations()[0].buttons, std::vector<std::string>{"OK"});
  EXPECT_TRUE(questions(*view, "getEmail").empty());
  advanceAndSettle(milliseconds(4000));
  EXPECT_EQ(savesOf(id).size(), 1u);

  // A token without "@": the alert names it, nothing is sent, the draft stays and the autosave that
  // the change scheduled is gone.
  fill(*view->toField(), {"ada@example.net", "bob"}, "");
  // The recipient change has to leave the view dirty, or the missing save further down would prove
  // nothing about cancelling.
  ASSERT_TRUE(view->isDirty());
  ASSERT_NO_FATAL_FAILURE(sendToAnAlert(*view, "<div>Hello</div>"));
  ASSERT_EQ(answers_.presentations().size(), 2u);
  EXPECT_EQ(answers_.presentations()[1].messageText, "Invalid Email Address");
  EXPECT_EQ(answers_.presentations()[1].informativeText, "bob doesn't look like a valid email address");
  // Twice the 5000 ms an autosave needs, so the count staying at 1 means the pending save was
  // dropped and not merely late.
  advanceAndSettle(milliseconds(10000));
  EXPECT_EQ(savesOf(id).size(), 1u) << "the autosave was cancelled";
  EXPECT_TRUE(sentEmail(emailID).is_null());
  EXPECT_TRUE(view->draft());
  EXPECT_FALSE(removed(id));
  EXPECT_TRUE(host_.calls.empty());

  // The next change schedules the autosave again.
  typeBody(*view, "<div>Hello, Bob</div>");
  advanceAndSettle(milliseconds(5000));
  EXPECT_EQ(savesOf(id).size(), 2u);
}

// A note to self needs exactly one recipient over To, Cc and Bcc together, and that one must be
// the sender's own address; a single copy or blind copy to someone else is enough to undo it.
TEST_F(ComposeSendingTest, OneOwnAddressAloneIsANoteToSelf) {
  const struct {
    const char* what;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    bool noteToSelf;
  } cases[] = {
      {"to oneself", {sample().address}, {}, {}, true},
      {"to oneself with a copy", {sample().address}, {"bo@example.net"}, {}, false},
      {"to oneself with a blind copy", {sample().address}, {}, {"bo@example.net"}, false},
      {"to oneself and another", {sample().address, "ada@example.net"}, {}, {}, false},
      {"to someone", {"ada@example.net"}, {}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto view = newMessage();
    // Read before sending, because the view gives up its draft once the e-mail is sent.
    const std::string emailID = view->draft()->eventualEmailId().value();
    fill(*view->toField(), c.to, "");
    fill(*view->ccField(), c.cc, "");
    fill(*view->bccField(), c.bcc, "");
    ASSERT_TRUE(sendCommand(*view));
    ASSERT_TRUE(
        answerAndSettle(*view, Json::object{{"message", "<div>Note</div>"}, {"isFullBody", false}}, emailID)
            .is_object());
    // The log gathers the events of all cases, so this reads the latest one; answerAndSettle has
    // already waited for this case's send.
    EXPECT_EQ(events_.lastData()["note_to_self"], Json(c.noteToSelf));
  }
}

TEST_F(ComposeSendingTest, ThePagesFullBodyFlagSendsTheWholeBodyAlone) {
  const std::optional<kestrun::Email> email = receivedEmail(false);
  ASSERT_TRUE(email);
  // The flag may arrive as a boolean or as a number, and 1 must act as true and 0 as false.
  const std::pair<Json, bool> flags[] = {
      {Json(true), true}, {Json(1), true}, {Json(false), false}, {Json(0), false}};
  for (const auto& [flag, fullBody] : flags) {
    SCOPED_TRACE(flag.dump());
    auto view = loaded(ComposeView::makeWithTypeToEmailAddress({}, ComposeViewType::kReply, &*email,
                                                               std::nullopt, std::nullopt, false, &host_));
    const std::string emailID = view->draft()->eventualEmailId().value();
    ASSERT_TRUE(sendCommand(*view));
    // The whole request is kept here, not just its "doc", because the request has a "full_body"
    // flag of its own beside the document's "full_body" text.
    const Json sent = answerAndSettle(
        *view,
        Json::object{{"message", "<div>Mine</div><blockquote>Theirs</blockquote>"}, {"isFullBody", flag}},
        emailID);
    ASSERT_TRUE(sent.is_object());
    // The store reads a hand-over with no new part as the whole body.
    EXPECT_EQ(sent["full_body"], Json(fullBody)) << sent.dump();
    const Json whole("<div>Mine</div><blockquote>Theirs</blockquote>");
    EXPECT_EQ(sent["doc"]["full_body"], fullBody ? whole : Json("")) << sent.dump();
    // Either way the document's conversation is the whole body: the store derives it from a full body.
    EXPECT_EQ(sent["doc"]["conversation"], whole) << sent.dump();
    EXPECT_EQ(sent["doc"]["subject"], Json(email->generateReplySubject()));
    EXPECT_EQ(events_.lastData()["type"], Json("reply"));
  }
}

TEST_F(ComposeSendingTest, AnAliasSendsWithItsOwnIdAndChecksAttachmentsUnderThePrimary) {
  const std::string alias = "maya.alias@example.com";
  const std::string aliasID = addAlias(alias);
  ASSERT_NE(aliasID, "failed");
  auto view = newMessage();
  // The title's click steps through the senders; with a choice of senders each step is logged.
  const size_t offered = view->fromField()->numberOfAccounts();
  ASSERT_GE(offered, 2u);
  size_t clicks = 0;
  // Bounded by the number of senders, so an alias that is not offered fails the check below
  // instead of looping forever.
  while (view->fromField()->selectedAccount()->accountID() != aliasID && clicks < offered) {
    view->titleBarButtonClicked(nullptr);
    ++clicks;
  }
  ASSERT_EQ(view->fromField()->selectedAccount()->accountID(), aliasID);
  const std::vector<std::string> types = events_.eventTypes();
  EXPECT_EQ(static_cast<size_t>(std::count(types.begin(), types.end(), "user_changed_from_address")), clicks);
  // Choosing the alias changes the sender but not the base account, which stays the primary one.
  EXPECT_EQ(view->baseAccountID(), primaryID_);
  const std::string emailID = view->draft()->eventualEmailId().value();
  // A file attached to the message, kept under the primary account.
  const std::string file = dir_.file("notes.txt");
  // The temporary stream is destroyed at the end of this statement, so the file is written and
  // closed before it is attached.
  std::ofstream(file) << "notes";
  LibKestrun::sendAttachmentWithID("ATT-1", file, "notes.txt", emailID, primaryID_, nullptr, nullptr);
  ASSERT_TRUE(wait_until([&] { return LibKestrun::emailHasAttachments(emailID, primaryID_); }));
  // Makes the later attached_photo check meaningful: a lookup under the alias finds nothing, so
  // true can come only from a lookup under the primary account. The file is a text file, so the
  // event's value does not depend on an image.
  ASSERT_FALSE(LibKestrun::emailHasAttachments(emailID, aliasID));

  fill(*view->toField(), {"ada@example.net"}, "");
  ASSERT_TRUE(sendCommand(*view));
  const Json sent = answerAndSettle(
      *view, Json::object{{"message", "<div>From the alias</div>"}, {"isFullBody", false}}, emailID)["doc"];
  ASSERT_TRUE(sent.is_object());
  EXPECT_EQ(sent["from"]["address"], Json(alias)) << sent.dump();
  const Json data = events_.lastData();
  EXPECT_EQ(data["from_alias"], Json(true));
  EXPECT_EQ(data["from_default"], Json(false));
  EXPECT_EQ(data["attached_photo"], Json(true));
}

TEST_F(ComposeSendingTest, AnAnswerToAnEmailTheStoreNoLongerHoldsIsKept) {
  Draft draft = LibKestrun::getNewDraft(std::nullopt, std::string("EMAIL-GONE"));
  draft.setType(kestrun::email_send_type::kReply);
  // The sender must be an existing account, otherwise Send would stay disabled and the missing
  // original could not be what refuses the send.
  draft.setFrom(EmailName::initWithName(std::nullopt, sample().address));
  auto view = loaded(ComposeView::make({}, draft, false, &host_));
  const std::string emailID = view->draft()->eventualEmailId().value();
  fill(*view->toField(), {"ada@example.net"}, "");
  ASSERT_NO_FATAL_FAILURE(sendToAnAlert(*view, "<div>Hi</div>"));
  ASSERT_EQ(answers_.presentations().size(), 1u);
  EXPECT_EQ(answers_.presentations()[0].messageText, "Cannot Send");
  ASSERT_NO_FATAL_FAILURE(settle());
  EXPECT_TRUE(sentEmail(emailID).is_null());
  EXPECT_TRUE(view->draft()) << "kept";
  EXPECT_FALSE(removed(draftID(*view)));
  EXPECT_TRUE(host_.calls.empty());
}

// A draft the store never made has no e-mail to be sent as: the answer shows the failure, logs it
// and keeps the draft.
TEST_F(ComposeSendingTest, ADraftWithoutAnEmailToSendAsIsKept) {
  Draft draft = LibKestrun::getNewDraft(std::nullopt, std::nullopt);
  draft.setFrom(EmailName::initWithName(std::nullopt, sample().address));
  // Clears the id on the draft before the view is made from it; the empty id then reads as no id
  // at all, as the check on the view's draft confirms.
  draft.getWrappedRef().set_eventual_email_id("");
  auto view = loaded(ComposeView::make({}, draft, false, &host_));
  ASSERT_FALSE(view->draft()->eventualEmailId());
  fill(*view->toField(), {"ada@example.net"}, "");
  ASSERT_NO_FATAL_FAILURE(sendToAnAlert(*view, "<div>Hi</div>"));
  ASSERT_EQ(answers_.presentations().size(), 1u);
  EXPECT_EQ(answers_.presentations()[0].messageText, "Cannot Send");
  EXPECT_EQ(answers_.presentations()[0].informativeText,
            "This message could not be prepared for sending. It is kept as a draft.");
  EXPECT_TRUE(logged(kui::LogLevel::kError, "Cannot send: the draft has no e-mail to be sent as"));
  ASSERT_NO_FATAL_FAILURE(settle());
  EXPECT_TRUE(view->draft()) << "kept";
  EXPECT_TRUE(host_.calls.empty());
}

TEST_F(ComposeSendingTest, WithoutASenderAccountSendStaysDisabledAndTheDraftIsStillSaved) {
  Draft draft = LibKestrun::getNewDraft(std::nullopt, std::string("EMAIL-GONE"));
  draft.setType(kestrun::email_send_type::kReply);
  // The sender's address is what sets this apart from the answer to a lost e-mail above: it
  // matches no account, so the From field offers no one although the sample account exists.
  draft.setFrom(EmailName::initWithName(std::nullopt, "removed@example.org"));
  auto view = loaded(ComposeView::make({}, draft, false, &host_));
  EXPECT_EQ(view->fromField()->numberOfAccounts(), 0u);
  fill(*view->toField(), {"ada@example.net"}, "");
  EXPECT_TRUE(view->hasRecipient());
  // A recipient alone does not make the message ready; without a sender both the command and the
  // button must leave the page unasked.
  EXPECT_FALSE(view->isReadyToSend());
  EXPECT_FALSE(sendCommand(*view));
  view->composeControls()->sendButtonHandler(nullptr);
  EXPECT_TRUE(questions(*view, "getEmail").empty());
  advanceAndSettle(milliseconds(5000));
  ASSERT_EQ(savesOf(draftID(*view)).size(), 1u);
  // The saved draft keeps the address it came with and is not moved to an account that does exist.
  EXPECT_EQ(savesOf(draftID(*view)).front()["from"]["address"], Json("removed@example.org"));
}

}  // namespace
}  // namespace kestrun_test
