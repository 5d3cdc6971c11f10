// The compose view's drafts over the sample mailbox of the local sync server: who a new message or
// a reply is from, what the server receives of the autosave and of a stub, the reply kinds, the
// template, focus and discarding.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/bridge/triage_values.h"
#include "app/compose/compose_view.h"
#include "app/compose/compose_window_title_bar_button.h"
#include "app/compose/email_template.h"
#include "app/compose/shown_inbox_account.h"
#include "app/inbox/inbox_view_controller.h"
#include "compose_server_fixture.h"
#include "core/model/ks_email.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::Draft;
using kestrun::Email;
using kestrun::EmailAccount;
using kestrun::EmailName;
using kestrun::LibKestrun;
using kui::ScriptedAnswer;
using std::chrono::milliseconds;
namespace send_type = kestrun::email_send_type;

using ComposeDraftsTest = ComposeServerTest;

// A name without an address becomes an empty string, so the result keeps one entry per name in the
// same order. A missing address then shows up as a mismatch in a comparison instead of dropping
// out.
std::vector<std::string> addresses(const std::vector<EmailName>& names) {
  std::vector<std::string> result;
  for (const EmailName& name : names) result.push_back(name.address().value_or(""));
  return result;
}

// The same for contacts, in their order. It lets the recipients a core e-mail generates for a
// reply be compared with the plain strings that a recipient field returns.
std::vector<std::string> addresses(const std::vector<kestrun::Contact>& contacts) {
  std::vector<std::string> result;
  for (const kestrun::Contact& contact : contacts) result.push_back(contact.emailAddress());
  return result;
}

// The three views are built one after another while the inbox list changes, and are checked
// together at the end. A view whose sender followed the list after it was built would therefore
// fail too.
TEST_F(ComposeDraftsTest, ANewMessageIsFromTheAccountWhoseInboxIsShownElseFromTheDefault) {
  const std::string otherID = addAccount(sync_server_test::sample_account("acct-example-net"));
  ASSERT_TRUE(LibKestrun::emailAccountWithID(otherID)) << otherID;
  const std::optional<EmailAccount> fallback = LibKestrun::getDefaultEmailAccount();
  ASSERT_TRUE(fallback);
  // Takes whichever account is not the default: the primary when the added one became the default,
  // otherwise the added one. The sender expected for a shown inbox thus differs from the fallback,
  // and the middle case cannot pass by falling back.
  const EmailAccount shown =
      LibKestrun::emailAccountWithID(fallback->accountID() == otherID ? primaryID_ : otherID).value();

  const auto newMessage = [] {
    return ComposeView::makeWithTypeToEmailAddress({}, ComposeViewType::kNew, nullptr, "ada@example.net",
                                                   std::nullopt, false, nullptr);
  };
  // No inbox list yet, then the list on one account's inbox, then on every account's.
  auto before = newMessage();
  auto inbox = kestrun::InboxViewController::inboxViewController();
  kestrun::ShownInboxAccount::setCurrent(inbox);  // as the shell wires the main window's list
  // The list must be on this inbox before the next message is made, because the sender is chosen
  // while the view is being built.
  inbox->refreshInboxWithType(kestrun::ItemContext::AccountInbox, shown.accountID());
  auto whileShown = newMessage();
  inbox->refreshInboxWithType(kestrun::ItemContext::Inbox, std::nullopt);
  auto after = newMessage();

  const struct {
    const char* when;
    std::shared_ptr<ComposeView> view;
    std::string from;
  } cases[] = {{"no list", before, fallback->emailAddress()},
               {"one account's inbox", whileShown, shown.emailAddress()},
               {"all inboxes", after, fallback->emailAddress()}};
  // The draft and the From field are both checked, since the two must name the same account: the
  // draft is what gets saved, the field is what the user sees.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    EXPECT_EQ(c.view->draft()->from().address(), c.from);
    EXPECT_EQ(c.view->draft()->type(), send_type::kNew);
    EXPECT_EQ(c.view->fromField()->selectedAccount()->emailAddress(), c.from);
    // The choice of sender does not narrow the offer. The field lists each unique account in all
    // three cases.
    EXPECT_EQ(c.view->fromField()->numberOfAccounts(), LibKestrun::allUniqueEmailAccounts().size());
    EXPECT_EQ(addresses(c.view->draft()->to()), std::vector<std::string>{"ada@example.net"});
    EXPECT_EQ(c.view->toField()->emails(), std::vector<std::string>{"ada@example.net"});
    EXPECT_EQ(c.view->baseEmailID(), std::nullopt);
  }
  EXPECT_TRUE(logged(kui::LogLevel::kInfo, "started a draft with email addr " + shown.emailAddress()));
}

// The clock runs from the first change and later ones do not push it back. Body at 0 ms, body and
// recipient at 2000, bad push at 4000, no save at 4999, one save at 5000 holding the latest of
// everything.
TEST_F(ComposeDraftsTest, TypingSavesOnceFiveSecondsAfterTheFirstChangeAndABadPushKeepsTheBody) {
  auto view = loaded(ComposeView::makeWithTypeToEmailAddress({}, ComposeViewType::kNew, nullptr, std::nullopt,
                                                             std::nullopt, false, &host_));
  ASSERT_FALSE(view->isDirty()) << "building is no change";
  // The draft's ID picks this view's saves out of what the server received, so it is taken before
  // the first change.
  const std::string id = draftID(*view);

  typeBody(*view, "<div>H</div>");
  advanceAndSettle(milliseconds(2000));
  typeBody(*view, "<div>Hello</div>");
  // A recipient added within the same five seconds goes into the same save as the body and starts
  // no save of its own.
  view->toField()->addEmailAddress("ada@example.net");
  advanceAndSettle(milliseconds(2000));
  // A push the view cannot read leaves the body it has.
  pushBody(*view, Json("{\"message\": broken"));
  EXPECT_TRUE(logged(kui::LogLevel::kWarning, "Cannot persist draft: JSON error"));
  // 2000 + 2000 + 999 makes 4999 ms since the first change, one short of the limit.
  advanceAndSettle(milliseconds(999));
  EXPECT_TRUE(savesOf(id).empty()) << "not before 5 s from the first change";
  EXPECT_TRUE(view->isDirty());

  advanceAndSettle(milliseconds(1));
  ASSERT_EQ(savesOf(id).size(), 1u);
  const Json saved = savesOf(id).front();
  // The second body, not the one that started the clock. It also shows that the unreadable push in
  // between neither emptied the content nor stopped the save.
  EXPECT_EQ(saved["content"], Json("<div>Hello</div>"));
  EXPECT_EQ(saved["to"][0]["address"], Json("ada@example.net"));
  EXPECT_EQ(saved["draft_type"], Json(send_type::kNew));
  // The save clears the dirty state. The view counts as changed again only with the next edit.
  EXPECT_FALSE(view->isDirty());

  // Quiet: nothing more. The next change starts a new five seconds.
  advanceAndSettle(milliseconds(10000));
  EXPECT_EQ(savesOf(id).size(), 1u);
  typeBody(*view, "<div>Hello again</div>");
  // The new wait is measured from this edit: still one save after 4999 ms, the second at 5000. The
  // long quiet stretch before it does not shorten it.
  advanceAndSettle(milliseconds(4999));
  EXPECT_EQ(savesOf(id).size(), 1u);
  advanceAndSettle(milliseconds(1));
  ASSERT_EQ(savesOf(id).size(), 2u);
  EXPECT_EQ(savesOf(id).back()["content"], Json("<div>Hello again</div>"));
}

// First an ordinary reply is built and saved, then a reply to an e-mail that an alias of the
// account seems to have sent. The second part needs the alias and its contact to be in place
// before the draft is created.
TEST_F(ComposeDraftsTest, AReplyKeepsItsGeneratedSubjectAndAnAliasReplyOffersThePrimaryAndItsAliases) {
  const std::optional<Email> email = receivedEmail(false);
  ASSERT_TRUE(email);
  auto reply = ComposeView::makeWithTypeToEmailAddress({}, ComposeViewType::kReply, &*email, std::nullopt,
                                                       std::nullopt, false, nullptr);
  // The field object still exists but sits in no parent view, so the subject can only come from
  // the draft, which is checked next.
  EXPECT_EQ(reply->subjectField()->superview(), nullptr) << "no subject field";
  EXPECT_EQ(reply->draft()->subject(), email->generateReplySubject());
  EXPECT_EQ(reply->baseEmailID(), email->emailID());
  // The draft refers to the item that holds the e-mail, while the view's base ID above is the
  // e-mail's own. The two IDs are not interchangeable.
  EXPECT_EQ(reply->draft()->getWrappedRef().get_item_id(), email->parentItem()->itemID());
  EXPECT_EQ(reply->toField()->emails(), addresses(email->generateToContactsForEmailReply(sample().address)));
  // Saves directly, without a change and without waiting five seconds. Settling then lets the
  // request reach the server before its saves are counted.
  reply->saveDraft();
  // A fatal failure inside a helper only leaves that helper, so the wrapper is what ends the test
  // here when settling fails.
  ASSERT_NO_FATAL_FAILURE(settle());
  ASSERT_EQ(savesOf(draftID(*reply)).size(), 1u);
  EXPECT_EQ(savesOf(draftID(*reply)).front()["subject"], Json(email->generateReplySubject()));

  // The same e-mail as if the alias had sent it: the core answers an e-mail of an account with
  // aliases from its sender when that is one of them.
  const std::string alias = "maya.alias@example.com";
  const std::string aliasID = addAlias(alias);
  ASSERT_NE(aliasID, "failed");
  // The sender is stored in the e-mail as a contact ID, so a contact for the alias must exist
  // first. Without it the lookup below would have no value to unwrap.
  FinishedRecorder contactAdded;
  kestrun::Api::addContactWithEmailAddress(alias, "Maya (alias)", contactAdded.block());
  ASSERT_TRUE(drain_calls(contactAdded));
  // Builds a second core object from the received one, in the same context, and then changes its
  // IDs. The rest of the e-mail stays as received, and the new e-mail ID keeps the two apart.
  auto core = std::make_shared<KSEmail>(email->core()->context(),
                                        static_cast<const libkestrun::internal::Email&>(*email->core()));
  core->set_EMAILID("EMAIL-FROM-ALIAS");
  core->set_MREPLYTOID("");
  core->set_MFROMID(kestrun::Api::contactWithEmailAddress(alias).value().contactID());
  const Email fromAlias(core);

  // The draft is made apart from the view so that its sender can be checked before a From field
  // takes part.
  const Draft draft = ComposeView::createDraftInReplyTo(&fromAlias, ComposeViewType::kReply, false);
  EXPECT_EQ(draft.from().address(), alias);
  auto aliasReply = ComposeView::make({}, draft, false, nullptr);
  std::vector<std::string> offered;
  for (const EmailAccount& account : LibKestrun::allEmailAccountsForPrimaryAccountID(primaryID_)) {
    offered.push_back(account.emailAddress());
  }
  // The order counts in this comparison: the primary account comes first, its alias second.
  EXPECT_EQ(offered, (std::vector<std::string>{sample().address, alias}));
  EXPECT_EQ(aliasReply->fromField()->numberOfAccounts(), 2u);
  EXPECT_EQ(aliasReply->fromField()->selectedAccount()->accountID(), aliasID);
  // The base account stays the primary although the message is from the alias. Code that needs the
  // sending account has to use the base From account instead.
  EXPECT_EQ(aliasReply->baseAccountID(), primaryID_);
  EXPECT_EQ(aliasReply->baseFromAccountID(), aliasID);
}

// One view goes through reply, reply all, forward and back to reply. Each step starts from the
// recipients the step before left, so the order of the blocks matters.
TEST_F(ComposeDraftsTest, ReplyToReplyAllReplacesToAndAddsCcWhileForwardKeepsThem) {
  const std::optional<Email> email = receivedEmail(true);
  ASSERT_TRUE(email);
  const std::vector<std::string> to = addresses(email->generateToContactsForEmailReply(sample().address));
  const std::vector<std::string> cc = addresses(email->generateCcContactsForEmailReply(sample().address));
  // With no Cc recipients generated, the later checks that Cc is filled, kept and emptied could
  // not tell a working switch from one that does nothing.
  ASSERT_FALSE(cc.empty());

  auto view = ComposeView::make(
      {}, ComposeView::createDraftInReplyTo(&*email, ComposeViewType::kReply, false), true, nullptr);
  EXPECT_EQ(view->toField()->emails(), to);
  EXPECT_TRUE(view->ccField()->emails().empty());
  // A recipient beyond the generated ones. Without it, replacing To and leaving it alone would
  // look the same after the switch.
  view->toField()->addEmailAddress("extra@example.net");

  view->setReplyType(ComposeViewType::kReplyAll);
  EXPECT_EQ(view->draft()->type(), send_type::kReplyAll);
  EXPECT_EQ(view->toField()->emails(), to) << "the typed recipient is replaced";
  EXPECT_EQ(view->ccField()->emails(), cc);
  EXPECT_EQ(addresses(view->draft()->cc()), cc) << "written into the draft";
  EXPECT_TRUE(view->toField()->collapsed()) << "the header is collapsed and Cc holds an address";

  // Forward changes the draft's type but leaves both recipient lists as reply all set them.
  view->setReplyType(ComposeViewType::kForward);
  EXPECT_EQ(view->draft()->type(), send_type::kForward);
  EXPECT_EQ(view->toField()->emails(), to);
  EXPECT_EQ(view->ccField()->emails(), cc);

  // Going back to reply empties Cc in the field and in the draft alike. An address left in the
  // draft alone would still be saved with it.
  view->setReplyType(ComposeViewType::kReply);
  EXPECT_EQ(view->toField()->emails(), to);
  EXPECT_TRUE(view->ccField()->emails().empty());
  EXPECT_TRUE(addresses(view->draft()->cc()).empty());
}

// Saves are counted over time: one from creating the stub, still one 999 ms after its views are
// built, two at 1000 ms, and still two after five more seconds.
TEST_F(ComposeDraftsTest, AStubIsSavedWhenMadeAndOnceMoreASecondAfterItsViewIsBuilt) {
  const std::optional<Email> email = receivedEmail(false);
  ASSERT_TRUE(email);
  // The last argument asks for a stub, and the draft is saved as part of its creation, before
  // there is a view.
  const Draft stub = ComposeView::createDraftInReplyTo(&*email, ComposeViewType::kReplyAll, true);
  const std::string id = stub.draftId().value();
  ASSERT_NO_FATAL_FAILURE(settle());
  EXPECT_EQ(savesOf(id).size(), 1u);

  auto view = ComposeView::make({}, stub, true, nullptr);
  // A second view over the same stub. If each view saved on its own, the count after a second
  // would be three.
  auto again = ComposeView::make({}, stub, true, nullptr);
  advanceAndSettle(milliseconds(999));
  EXPECT_EQ(savesOf(id).size(), 1u);
  advanceAndSettle(milliseconds(1));
  EXPECT_EQ(savesOf(id).size(), 2u) << "once, for the first view built";
  // Runs past the five seconds of the autosave as well: building a view over a stub is not a
  // change that would start it.
  advanceAndSettle(milliseconds(5000));
  EXPECT_EQ(savesOf(id).size(), 2u);

  // A view that is gone by then saves nothing.
  const Draft other = ComposeView::createDraftInReplyTo(&*email, ComposeViewType::kReply, true);
  // The view is built and dropped in one statement, well before its second is up. The single save
  // counted below is the one from creating the stub, so the pending save must not keep the view
  // alive or run without it.
  ComposeView::make({}, other, true, nullptr).reset();
  advanceAndSettle(milliseconds(1000));
  EXPECT_EQ(savesOf(other.draftId().value()).size(), 1u);
}

// The first template has an empty subject and a body, the second a Cc recipient and no body, so
// each optional part is seen both present and absent. In the body %20 becomes a space and %0A a
// line break.
TEST_F(ComposeDraftsTest, ATemplateFillsTheViewAndMakesItDirtyAtOnce) {
  const struct {
    const char* url;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::string subject;
    std::optional<std::string> body;
  } cases[] = {
      {"mailto:ada@example.net?subject=&body=Line%201%0ALine%202",
       {"ada@example.net"},
       {},
       "",
       "Line 1\nLine 2"},
      {"mailto:ada@example.net?cc=bo@example.net&subject=Plans",
       {"ada@example.net"},
       {"bo@example.net"},
       "Plans",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto view = loaded(ComposeView::makeWithTypeToEmailAddress({}, ComposeViewType::kNew, nullptr,
                                                               std::nullopt, std::nullopt, false, nullptr));
    // Filling in a template counts as a change, unlike building the view, so the view is dirty
    // right away and the autosave clock starts here.
    view->populateWithEmailTemplate(kestrun::EmailTemplate::fromURLString(c.url).value());
    EXPECT_TRUE(view->isDirty());
    EXPECT_EQ(view->toField()->emails(), c.to);
    EXPECT_EQ(view->ccField()->emails(), c.cc);
    // The header ends up collapsed just in the case that brings a Cc address: false for the first
    // template, true for the second.
    EXPECT_EQ(view->toField()->collapsed(), !c.cc.empty());
    EXPECT_EQ(view->subjectField()->stringValue(), c.subject);
    const Json body = lastCall(page(*view), "populateBodyWithPlainText");
    // Without a body in the template the page is not asked to fill one in, and the last such call
    // reads as a null value.
    EXPECT_EQ(body, c.body ? Json(Json::object{{"body", *c.body}}) : Json());
    advanceAndSettle(milliseconds(5000));
    // One save although the template sets several fields, because they all fall within the same
    // five seconds.
    ASSERT_EQ(savesOf(draftID(*view)).size(), 1u);
    EXPECT_EQ(savesOf(draftID(*view)).front()["subject"], Json(c.subject));
  }
}

TEST_F(ComposeDraftsTest, FocusGoesWhereTheUserWillType) {
  const std::optional<Email> email = receivedEmail(false);
  ASSERT_TRUE(email);
  const struct {
    ComposeViewType type;
    std::optional<std::string> to;
    const char* expected;
  } cases[] = {
      {ComposeViewType::kReply, std::nullopt, "editor"},
      {ComposeViewType::kReplyAll, std::nullopt, "editor"},
      {ComposeViewType::kNew, "ada@example.net", "subject"},
      {ComposeViewType::kNew, std::nullopt, "to"},
      {ComposeViewType::kForward, std::nullopt, "to"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    // A new message has no e-mail to build on. The other kinds need one.
    const Email* from = c.type == ComposeViewType::kNew ? nullptr : &*email;
    auto view =
        loaded(ComposeView::makeWithTypeToEmailAddress({}, c.type, from, c.to, std::nullopt, false, nullptr));
    // Being first responder is a matter between a view and its window, so the view has to sit in
    // one before focus is asked for.
    auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 700, 520), kui::kWindowStyleTitled);
    window->setContentView(view);
    view->focus();
    const std::map<std::string, kui::Responder*> fields = {{"subject", view->subjectField().get()},
                                                           {"to", view->toField()->contactField().get()}};
    // Both fields are checked in each case. For "editor" neither may hold the focus, and for the
    // others exactly the named one does.
    for (const auto& [name, field] : fields) {
      EXPECT_EQ(window->firstResponder() == field, name == c.expected) << name;
    }
    const std::vector<std::string> calls = pageCallNames(page(*view));
    // The editor's focus lives in the page, so it is seen as a call to the page: one for the
    // replies, none when a field takes the keyboard.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "focus"), std::string(c.expected) == "editor" ? 1 : 0);
    window->close();
  }
}

TEST_F(ComposeDraftsTest, TypingASubjectStartsTheAutosaveAndReturnMovesToTheEditor) {
  auto view = loaded(ComposeView::makeWithTypeToEmailAddress({}, ComposeViewType::kNew, nullptr, "ada@example.net",
                                                             std::nullopt, false, nullptr));
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 700, 520), kui::kWindowStyleTitled);
  window->setContentView(view);
  // The field gets the keyboard before the text goes in, as when a user clicks into it and types.
  ASSERT_TRUE(window->makeFirstResponder(view->subjectField().get()));
  view->subjectField()->insertText("Plans");
  EXPECT_TRUE(view->isDirty());
  EXPECT_TRUE(view->edited());
  advanceAndSettle(milliseconds(5000));
  const std::vector<Json> saves = savesOf(draftID(*view));
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0]["subject"], Json("Plans"));

  kui::TextFieldDelegate* hooks = view->subjectField()->delegate();
  ASSERT_NE(hooks, nullptr);
  // The delegate is asked directly here. False means it did not take the command, so Tab keeps the
  // field's usual behaviour.
  EXPECT_FALSE(hooks->doCommandBySelector(*view->subjectField(), "insertTab")) << "left to the field";
  // Return goes through the field, which hands it to the delegate. True means it was taken, and
  // the focus leaves the field for the page.
  EXPECT_TRUE(view->subjectField()->doCommandBySelector("insertNewline"));
  EXPECT_NE(window->firstResponder(), view->subjectField().get());
  const std::vector<std::string> calls = pageCallNames(page(*view));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "focus"), 1) << "the editor takes the keyboard";
  window->close();
}

// The titles are first read with one account and then again after an alias is added, so the alias
// has to come in the middle. The lambdas build a fresh view per call, so each view sees the
// accounts of that moment.
TEST_F(ComposeDraftsTest, TheTitleNamesTheReplyOrANewMessageWithItsSenderWhenThereIsAChoice) {
  const std::optional<Email> email = receivedEmail(false);
  ASSERT_TRUE(email);
  Draft untitled = ComposeView::createDraftInReplyTo(&*email, ComposeViewType::kReply, false);
  // With the generated subject removed, the title has to fall back on the kind of draft, which
  // gives "New Reply" below.
  untitled.setSubject(std::nullopt);
  // The button must be attached before the update, since the title is written to it and read back
  // from it.
  const auto titleOf = [](const std::shared_ptr<ComposeView>& view) {
    view->setTitleBarButton(std::make_shared<kestrun::ComposeWindowTitleBarButton>());
    view->updateTitleBarButton();
    return view->titleBarButton()->stringValue();
  };
  const auto newMessage = [] {
    return ComposeView::makeWithTypeToEmailAddress({}, ComposeViewType::kNew, nullptr, std::nullopt, std::nullopt,
                                                   false, nullptr);
  };
  const auto reply = [&] {
    return ComposeView::makeWithTypeToEmailAddress({}, ComposeViewType::kReply, &*email, std::nullopt,
                                                   std::nullopt, false, nullptr);
  };
  EXPECT_EQ(titleOf(newMessage()), "New Message") << "one sender: no subtitle";
  EXPECT_EQ(titleOf(reply()), email->generateReplySubject());
  EXPECT_EQ(titleOf(ComposeView::make({}, untitled, false, nullptr)), "New Reply");

  ASSERT_NE(addAlias("maya.alias@example.com"), "failed");
  auto choice = newMessage();
  ASSERT_EQ(choice->fromField()->numberOfAccounts(), 2u);
  // Title and sender share one string, with a line break between them. The second line appears
  // only now that there are two accounts to choose from.
  EXPECT_EQ(titleOf(choice), "New Message\n" + choice->fromField()->selectedAccount()->emailAddress());
  EXPECT_EQ(titleOf(reply()), email->generateReplySubject()) << "a reply names no sender";
}

// The view does not hold the current body, so each discard first asks the page for it and goes on
// when the answer comes. The answer decides between leaving at once and asking the user.
TEST_F(ComposeDraftsTest, DiscardAsksOnlyWhenTheMessageHasContent) {
  auto view = loaded(ComposeView::makeWithTypeToEmailAddress({}, ComposeViewType::kNew, nullptr, std::nullopt,
                                                             std::nullopt, false, &host_));
  const auto discard = [&] { view->composeControls()->dismissButtonHandler(nullptr); };
  // Untouched: at once, without asking.
  for (const char* untouched : {"", "<div><br></div>"}) {
    host_.calls.clear();
    discard();
    EXPECT_TRUE(host_.calls.empty()) << "not before the page answered";
    answer(*view, "getMessage", Json::object{{"message", untouched}});
    EXPECT_EQ(host_.calls, std::vector<std::string>{"dismissComposeView"}) << untouched;
  }
  EXPECT_TRUE(answers_.presentations().empty());

  host_.calls.clear();
  // The scripted answer is queued before the page replies, because the question comes up while
  // that reply is handled.
  answers_.queue(ScriptedAnswer::pressButtonTitled("Cancel"));
  discard();
  answer(*view, "getMessage", Json::object{{"message", "<div>Dear Ada</div>"}});
  ASSERT_EQ(answers_.presentations().size(), 1u);
  EXPECT_EQ(answers_.presentations()[0].messageText, "Do you want to discard your message?");
  EXPECT_EQ(answers_.presentations()[0].buttons, (std::vector<std::string>{"OK", "Cancel"}));
  // Cancel leaves the view in use: the host hears nothing, and the same view can be discarded
  // again below.
  EXPECT_TRUE(host_.calls.empty()) << "cancelled";

  answers_.queue(ScriptedAnswer::pressButtonTitled("OK"));
  discard();
  answer(*view, "getMessage", Json::object{{"message", "<div>Dear Ada</div>"}});
  EXPECT_EQ(host_.calls, std::vector<std::string>{"dismissComposeView"});
  EXPECT_TRUE(view->draft()) << "the host deletes the draft, not the view";
  // A single event after three dismissals: the two untouched ones and the cancelled attempt add
  // none.
  EXPECT_EQ(events_.eventTypes(), std::vector<std::string>{"user_dismissed_compose"});
}

TEST_F(ComposeDraftsTest, TheTypeMappingsAreInverseWithNewForAnythingElse) {
  const std::pair<ComposeViewType, int32_t> pairs[] = {{ComposeViewType::kNew, send_type::kNew},
                                                       {ComposeViewType::kReply, send_type::kReply},
                                                       {ComposeViewType::kReplyAll, send_type::kReplyAll},
                                                       {ComposeViewType::kForward, send_type::kForward}};
  // Each pair is checked both ways, so a kind turned into a send type and back is the same kind.
  for (const auto& [type, sendType] : pairs) {
    EXPECT_EQ(ComposeView::ksEmailSendTypeForComposeViewType(type), sendType);
    EXPECT_EQ(ComposeView::composeViewTypeForKSEmailSendType(sendType), type);
  }
  // Numbers outside the four send types, below, above and negative, must not fail but open as a
  // new message.
  for (int32_t other : {0, 5, -1})
    EXPECT_EQ(ComposeView::composeViewTypeForKSEmailSendType(other), ComposeViewType::kNew);
  // The cast makes a value that none of the four pairs covers, to reach the fallback in the other
  // direction.
  EXPECT_EQ(ComposeView::ksEmailSendTypeForComposeViewType(static_cast<ComposeViewType>(9)), send_type::kNew);
}

}  // namespace
}  // namespace kestrun_test
