/*
 * Checks how a server document becomes an e-mail with linked and scored contacts, how the e-mail
 * is written back as JSON, how a document for sending is built, and which column changes count as
 * visible. Tests of stored links and scores write through data_, commit and read through reader_;
 * many others stay in memory_ and never commit. applyEmail and applyServerDocument find or make
 * the e-mail by its id, while applyDocumentFields works on the one it is given.
 */
#include "core/model/ks_email.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/model/ks_contact.h"
#include "core/model/ks_item.h"
#include "mail_fixture.h"

namespace kestrun_test {
namespace {

using libkestrun::EmailSendState;

class EmailTest : public MailTest {
 protected:
  // The contact ids of an e-mail's TO links as stored.
  std::vector<std::string> storedTo(const std::string& emailID) {
    // Reads through reader_ and not data_, so a test has to commit its changes before calling
    // this.
    return ids(reader_.toContactsForEmail(emailID));
  }
};

TEST_F(EmailTest, NewEmailHasTheDefaultsOfAReceivedMessageAndNoChange) {
  auto email = std::make_shared<KSEmail>(&data_);
  EXPECT_EQ(email->get_PREVIEW(), "This message has no content.");
  EXPECT_TRUE(email->get_CONVERSATIONISHTML());
  EXPECT_TRUE(email->get_FULLBODYISHTML());
  EXPECT_EQ(email->sendState(), EmailSendState::None);
  // The defaults are the starting state and are not recorded as changes, so a new e-mail reports
  // none of these columns.
  EXPECT_EQ(email->changedColumnCount(), 0u);
}

TEST_F(EmailTest, SendStateFollowsTheServersAnswer) {
  struct Case {
    EmailSendState before;
    std::string keys;
    EmailSendState after;
  };
  // 'saved_at' completes a send that is under way, but does not touch one still waiting. The
  // number 4 in 'send_failed' means failure and wins over 'saved_at' in the same document; 3, or 4
  // as a string, changes nothing.
  const Case cases[] = {
      {EmailSendState::Sending, "'saved_at': 5", EmailSendState::Sent},
      {EmailSendState::WaitingToSend, "'saved_at': 5", EmailSendState::WaitingToSend},
      {EmailSendState::None, "'send_failed': 4", EmailSendState::SendFailed},
      {EmailSendState::Sent, "'send_failed': 4", EmailSendState::SendFailed},
      {EmailSendState::Sending, "'saved_at': 5, 'send_failed': 4", EmailSendState::SendFailed},
      {EmailSendState::Sending, "'send_failed': 3", EmailSendState::Sending},
      {EmailSendState::Sending, "'send_failed': '4'", EmailSendState::Sending},
  };
  for (const Case& c : cases) {
    auto email = std::make_shared<KSEmail>(&memory_);
    email->set_EMAILID("E");
    // The state is set by hand before the document is applied, so that the answer meets exactly
    // the state under test.
    email->set_SENDSTATE(c.before);
    email->set_LOADEDONCE(true);
    json_t* document = doc("{'_id': 'E', " + c.keys + "}");
    KestrunContext::applyDocumentFields(email, document);
    json_decref(document);
    EXPECT_EQ(email->sendState(), c.after) << c.keys << " from " << static_cast<int>(c.before);
  }
}

TEST_F(EmailTest, RecipientsAreLinkedFromTheFirstDocumentOnlyAndScoredBySender) {
  // The 3 and 'not an address' are there to be skipped without losing their neighbours. Carol and
  // Dan have no name, so their address serves as one in the contact ids below.
  const std::string people =
      "'from': {'address': 'me@home.example', 'name': 'Me'}, 'to': [{'address': 'bob@x.example', 'name': "
      "'Bob'}, 3],"
      "'cc': [{'address': 'carol@x.example'}, {'address': 'not an address'}], 'bcc': [{'address': "
      "'dan@x.example'}]";
  auto sent = applyEmail("{'_id': 'S', 'acct_id': 'A', 'sent': true, " + people + "}", &data_);
  auto received = applyEmail("{'_id': 'R', 'acct_id': 'A', " + people + "}", &data_);
  ASSERT_TRUE(sent && received);
  commit();

  // Two e-mails of the same people: one sent (10 each) and one received (1 each).
  for (const char* id :
       {"bob@x.example/Bob", "carol@x.example/carol@x.example", "dan@x.example/dan@x.example"}) {
    auto contact = KSContact::fetch(id, &reader_);
    ASSERT_TRUE(contact) << id;
    // 10 from the sent e-mail and 1 from the received one. A score of 20 or 2 would mean the
    // sender's side was ignored.
    EXPECT_EQ(contact->score(), 11) << id;
  }
  EXPECT_EQ(storedTo("S"), std::vector<std::string>{"bob@x.example/Bob"});
  EXPECT_EQ(ids(reader_.ccContactsForEmail("S")),
            std::vector<std::string>{"carol@x.example/carol@x.example"});
  EXPECT_EQ(ids(reader_.bccContactsForEmail("S")), std::vector<std::string>{"dan@x.example/dan@x.example"});
  EXPECT_EQ(reader_.fetchEmail("S")->get_MFROMID(), "me@home.example/Me");

  // A second document with other people changes no link and no score.
  auto again = applyEmail(
      "{'_id': 'S', 'acct_id': 'A', 'saved_at': 9, 'subject': 'Re', 'to': [{'address': 'eve@x.example'}]}",
      &data_);
  // The same object comes back, as the id already belongs to an e-mail held by data_.
  ASSERT_EQ(again, sent);
  commit();
  // Without the reset, reader_ could answer with the objects it read before the second commit.
  reader_.reset();  // as the consumer center does after every commit
  EXPECT_EQ(storedTo("S"), std::vector<std::string>{"bob@x.example/Bob"});
  EXPECT_EQ(KSContact::fetch("bob@x.example/Bob", &reader_)->score(), 11);
  // Eve is not merely left unlinked: no contact is made for her at all. The subject checked next
  // shows that plain fields of the later document are still taken.
  EXPECT_FALSE(KSContact::fetch("eve@x.example/eve@x.example", &reader_));
  EXPECT_EQ(reader_.fetchEmail("S")->get_SUBJECT(), "Re");
}

TEST_F(EmailTest, DeletingAnEmailRemovesItsLinks) {
  ASSERT_TRUE(applyEmail("{'_id': 'S', 'acct_id': 'A', 'to': [{'address': 'bob@x.example'}]}", &data_));
  commit();
  // The e-mail is fetched from the same context that deletes it, and the deletion reaches the
  // store with the commit that follows.
  data_.deleteObject(KSEmail::fetch("S", &data_));
  commit();
  EXPECT_FALSE(reader_.emailExists("S"));
  EXPECT_TRUE(storedTo("S").empty());
}

TEST_F(EmailTest, ToJsonWritesFlagsAsNumbersAndRecipientsOnlyWhenThere) {
  auto plain =
      applyEmail("{'_id': 'E', 'acct_id': 'A', 'read': true, 'p_id': 'I', 'subject': 'Hi'}", &memory_);
  ASSERT_TRUE(plain);
  // The flags come out as 1 and 0, not true and false. Empty texts are written as empty strings,
  // while the sender and recipients, of which there are none, have no key.
  EXPECT_EQ(
      dump(plain->toJson()),
      R"({"_id":"E","acct_id":"A","conversation":"","created_at":0,"full_body":"","full_conversation":"",)"
      R"("is_html":1,"p_id":"I","preview":"This message has no content.","read":1,"sent":0,"starred":0,)"
      R"("subject":"Hi"})");

  auto withPeople = applyEmail(
      "{'_id': 'F', 'acct_id': 'A', 'from': {'address': 'Bob@X.example', 'name': 'Bob'},"
      " 'cc': [{'address': 'carol@x.example', 'name': 'Carol'}]}",
      &memory_);
  json_t* document = withPeople->toJson();
  // json_object_get only lends its result and dump gives up a reference, so one is added first;
  // the document still owns its member until the json_decref at the end.
  EXPECT_EQ(dump(json_incref(json_object_get(document, "from"))),
            R"({"address":"bob@x.example","name":"Bob"})");
  EXPECT_EQ(dump(json_incref(json_object_get(document, "cc"))),
            R"([{"address":"carol@x.example","name":"Carol"}])");
  EXPECT_EQ(json_object_get(document, "to"), nullptr);
  EXPECT_EQ(json_integer_value(json_object_get(document, "read")), 0);
  json_decref(document);
}

// Another device's document carries the flags as its toJson wrote them, 1 or 0; any other number,
// or a string, refuses the document and leaves the stored e-mail as it was.
TEST_F(EmailTest, FlagsAreReadAsTrueFalseOrTheOneAndZeroDevicesWrite) {
  struct Case {
    const char* flags;
    bool applied;
    bool isHTML, read, sent, starred;
  };
  // JSON true and false are accepted beside the integers 1 and 0. The type counts as well as the
  // value: 1.0 is a real number and '1' a string, so both are refused.
  const Case cases[] = {
      {"'is_html': 0, 'read': 1, 'sent': 1, 'starred': 1", true, false, true, true, true},
      {"'is_html': 1, 'read': 0, 'sent': 0, 'starred': 0", true, true, false, false, false},
      {"'is_html': false, 'read': true, 'sent': false, 'starred': true", true, false, true, false, true},
      {"'read': 2", false, false, false, false, false},
      {"'starred': -1", false, false, false, false, false},
      {"'sent': '1'", false, false, false, false, false},
      {"'is_html': 1.0", false, false, false, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // A fresh id for each case keeps a refused document from being answered with the e-mail of an
    // earlier case.
    const std::string id = "E" + std::to_string(n++);
    auto email = applyEmail("{'_id': '" + id + "', 'acct_id': 'A', 'p_id': 'I', " + c.flags + "}", &memory_);
    ASSERT_EQ(email != nullptr, c.applied);
    if (!c.applied) continue;
    EXPECT_EQ(email->get_CONVERSATIONISHTML(), c.isHTML);
    EXPECT_EQ(email->get_READ(), c.read);
    EXPECT_EQ(email->get_SENT(), c.sent);
    EXPECT_EQ(email->get_STARRED(), c.starred);

    // Its own document, as the server passes it on, gives a copy with the same flags.
    json_t* document = email->toJson();
    // With its id replaced, the document makes a second e-mail; under the old id it would only
    // update the first, and the comparison would prove nothing. json_object_set_new takes over the
    // new string.
    json_object_set_new(document, "_id", json_string(("copy-" + id).c_str()));
    auto copy = std::static_pointer_cast<KSEmail>(
        KestrunContext::applyServerDocument(document, "email", "_id", &memory_));
    json_decref(document);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->get_CONVERSATIONISHTML(), c.isHTML);
    EXPECT_EQ(copy->get_READ(), c.read);
    EXPECT_EQ(copy->get_SENT(), c.sent);
    EXPECT_EQ(copy->get_STARRED(), c.starred);
  }
}

TEST_F(EmailTest, ChangesToJsonAlwaysNamesTheItem) {
  auto email =
      applyEmail("{'_id': 'E', 'acct_id': 'A', 'p_id': 'I', 'starred': true, 'subject': 'S'}", &memory_);
  EXPECT_EQ(dump(email->changesToJson({})), R"({"_id":"E","acct_id":"A","p_id":"I"})");
  // The ids of the e-mail, its account and its item are written whatever is asked for. 'read' was
  // asked for, so it is written although it is false, and the unknown name is passed over.
  EXPECT_EQ(dump(email->changesToJson({"starred", "read", "unknown"})),
            R"({"_id":"E","acct_id":"A","p_id":"I","read":0,"starred":1})");
}

TEST_F(EmailTest, AttachmentMarkersSetTheFlagForGood) {
  for (const char* marker :
       {"<kestrun-attach id=1>", "<kestrun-img src=x>", "<a class=\\\"ks-hv-attachment-link\\\">"}) {
    auto email = applyEmail(std::string("{'_id': 'E', 'acct_id': 'A', 'conversation': 'see ") + marker + "'}",
                            &memory_);
    ASSERT_TRUE(email) << marker;
    EXPECT_TRUE(email->get_HASATTACHMENTS()) << marker;
    // A later text without a marker must not take the flag back.
    json_t* later = doc("{'_id': 'E', 'conversation': 'no marker'}");
    KestrunContext::applyDocumentFields(email, later);
    json_decref(later);
    EXPECT_TRUE(email->get_HASATTACHMENTS()) << marker;
    // Each turn uses the id 'E' again; an e-mail left over with its flag set would hide a marker
    // that is not recognised.
    memory_.clearStore();
  }
  // The class name without the quoted attribute around it is no marker.
  auto plain =
      applyEmail("{'_id': 'E', 'acct_id': 'A', 'conversation': 'class=ks-hv-attachment-link'}", &memory_);
  EXPECT_FALSE(plain->get_HASATTACHMENTS());
}

TEST_F(EmailTest, FullBodyIsTakenFromTheConversationUnlessAlreadyComplete) {
  // 'full_body' is a flag here: it says that the conversation text is the complete body, which is
  // then copied to FULLBODY.
  auto email = applyEmail("{'_id': 'E', 'acct_id': 'A', 'conversation': 'one', 'full_body': true}", &memory_);
  EXPECT_TRUE(email->get_HASFULLBODY());
  EXPECT_EQ(email->get_FULLBODY(), "one");
  json_t* later = doc("{'_id': 'E', 'conversation': 'two', 'full_body': true}");
  KestrunContext::applyDocumentFields(email, later);
  EXPECT_EQ(email->get_FULLBODY(), "one");
  // The same document is applied twice. The first time 'two' is ignored because a full body is
  // already there; once the e-mail has attachments, the body is taken again. That is why the
  // document is released only after the second call.
  email->set_HASATTACHMENTS(true);
  KestrunContext::applyDocumentFields(email, later);
  json_decref(later);
  EXPECT_EQ(email->get_FULLBODY(), "two");
}

TEST_F(EmailTest, NewIncomingInboxEmail) {
  struct Case {
    const char* name;
    libkestrun::ItemState itemState;  // None: no item stored
    bool sent;
    bool passesThreshold;
    bool expected;
  };
  // An item outside the inbox rules the e-mail out, but an item that is not stored does not. The
  // last two cases each fail one condition with the others met.
  const Case cases[] = {
      {"item in the inbox", libkestrun::ItemState::Inbox, false, true, true},
      {"item archived", libkestrun::ItemState::Archive, false, true, false},
      {"no item", libkestrun::ItemState::None, false, true, true},
      {"sent by the user", libkestrun::ItemState::Inbox, true, true, false},
      {"older than the threshold", libkestrun::ItemState::Inbox, false, false, false},
  };
  for (const Case& c : cases) {
    // The ids 'E' and 'I' come back in each case, and the e-mail has to be new each time to count
    // as incoming.
    memory_.clearStore();
    // This holds the outcome of the threshold check itself, so the 'created_at' of 7 plays no part
    // in which case passes.
    sync_->new_email_timestamp = c.passesThreshold;
    if (c.itemState != libkestrun::ItemState::None) {
      // The item is made before the e-mail that names it in 'p_id', so its state can be looked up
      // when the e-mail is checked.
      auto item = std::static_pointer_cast<KSItem>(memory_.createObject("KSITEM", "I"));
      item->setState(c.itemState);
    }
    auto email =
        applyEmail(std::string("{'_id': 'E', 'acct_id': 'A', 'p_id': 'I', 'created_at': 7, 'sent': ") +
                       (c.sent ? "true" : "false") + "}",
                   &memory_);
    EXPECT_EQ(email->isNewIncomingInboxEmail(), c.expected) << c.name;
  }
  // An e-mail that is not new is never a new incoming one.
  sync_->new_email_timestamp = true;
  auto stored = std::make_shared<KSEmail>(&memory_);
  // The threshold is passed and no item is set, so the cleared inserted flag is what makes the
  // answer false.
  stored->setInserted(false);
  EXPECT_FALSE(stored->isNewIncomingInboxEmail());
}

TEST_F(EmailTest, SendDocumentPreviewEndsOnACharacterWithinTheLimit) {
  // 99 ASCII bytes, then a three-byte character across the 100-byte limit.
  const std::string text = std::string(99, 'a') + "\xE2\x82\xAC tail";
  // The three bytes of the character fill places 100 to 102, so a cut at 100 bytes would keep just
  // the first. The character is dropped whole and the preview ends at 99 bytes.
  json_t* document = KSEmail::makeSendDocument("E", "Subject", text, "", nullptr, nullptr, nullptr, nullptr,
                                               "A", "<sig>", "I", libkestrun::EmailSendType::NewMessage);
  json_t* preview = json_object_get(document, "preview");
  // jansson refuses a string that is not valid UTF-8, so a preview cut inside the character would
  // not arrive as a string at all.
  ASSERT_TRUE(json_is_string(preview));
  EXPECT_EQ(std::string(json_string_value(preview)), std::string(99, 'a'));
  // The full conversation keeps the whole text and has the signature appended; the limit applies
  // to the preview alone.
  EXPECT_EQ(std::string(json_string_value(json_object_get(document, "full_conversation"))), text + "<sig>");
  EXPECT_TRUE(json_is_false(json_object_get(document, "full_body")));
  json_decref(document);
}

TEST_F(EmailTest, SendDocumentPreviewWhenThereIsNoText) {
  struct Case {
    std::string conversation;
    std::string fullBody;
    libkestrun::EmailSendType type;
    std::string preview;
  };
  using libkestrun::EmailSendType;
  // With both texts empty, the kind of message picks the wording. Markup that holds no text, such
  // as '<br>', gives '...'. With an empty conversation the full body supplies the preview, its
  // tags removed: '<p>body</p>' gives 'body'.
  const Case cases[] = {
      {"", "", EmailSendType::Reply, "reply body contents"},
      {"", "", EmailSendType::ReplyAll, "reply body contents"},
      {"", "", EmailSendType::Forward, "forwarded message"},
      {"", "", EmailSendType::NewMessage, "This message has no content."},
      {"<br>", "", EmailSendType::Reply, "..."},
      {"", "<p>body</p>", EmailSendType::Reply, "body"},
  };
  for (const Case& c : cases) {
    json_t* document = KSEmail::makeSendDocument("E", "S", c.conversation, c.fullBody, nullptr, nullptr,
                                                 nullptr, nullptr, "A", "", "I", c.type);
    EXPECT_EQ(std::string(json_string_value(json_object_get(document, "preview"))), c.preview)
        << c.conversation << "|" << c.fullBody;
    json_decref(document);
  }
}

TEST_F(EmailTest, AppliedSendDocumentMakesASendingEmailWithItsRecipients) {
  json_t* sender = doc("{'address': 'me@home.example', 'name': 'Me'}");
  // The sender remains the test's to release, while the recipient arrays are handed over with no
  // pointer kept. An empty array, as passed for 'cc', is treated like a missing one and gets no
  // key.
  json_t* document = KSEmail::makeSendDocument(
      "E", "Subject", "<p>Hello</p>", "", sender, doc("[{'address': 'bob@x.example', 'name': 'Bob'}]"),
      json_array(), nullptr, "A", "", "I", libkestrun::EmailSendType::NewMessage);
  json_decref(sender);
  EXPECT_EQ(json_object_get(document, "cc"), nullptr);
  auto email = std::static_pointer_cast<KSEmail>(
      KestrunContext::applyServerDocument(document, "email", "_id", &data_));
  json_decref(document);
  ASSERT_TRUE(email);
  // Applying the document is enough to show the e-mail as the user's own: being sent, already
  // read, and with the sender as reply address too.
  EXPECT_EQ(email->sendState(), EmailSendState::Sending);
  EXPECT_TRUE(email->get_READ());
  EXPECT_TRUE(email->get_SENT());
  EXPECT_EQ(email->get_PREVIEW(), "Hello");
  EXPECT_EQ(email->get_MFROMID(), "me@home.example/Me");
  EXPECT_EQ(email->get_MREPLYTOID(), "me@home.example/Me");
  ASSERT_EQ(email->to()->size(), 1u);
  // A recipient of a message the user sends earns 10; a received one would give 1.
  EXPECT_EQ(email->to()->front()->score(), 10);
}

TEST_F(EmailTest, CreatedAtAscLeavesEqualTimesEquivalent) {
  auto a = std::make_shared<KSEmail>(&memory_);
  auto b = std::make_shared<KSEmail>(&memory_);
  a->set_CREATEDAT(5);
  b->set_CREATEDAT(5);
  // std::sort needs a strict order: a comparison that called equal times 'before' in both
  // directions would make its behaviour undefined.
  EXPECT_FALSE(KSEmail::CreatedAtAsc()(a, b));
  EXPECT_FALSE(KSEmail::CreatedAtAsc()(b, a));
  b->set_CREATEDAT(6);
  EXPECT_TRUE(KSEmail::CreatedAtAsc()(a, b));
}

}  // namespace
}  // namespace kestrun_test

namespace kestrun_test {
namespace {

TEST(EmailChangeFilterTest, OnlyShownColumnsCount) {
  // No context is needed, as the filter compares the columns of two e-mails and nothing is stored.
  auto before = std::make_shared<KSEmail>(nullptr);
  before->set_EMAILID("E");
  struct Case {
    const char* name;
    std::function<void(KSEmail&)> change;
    bool visible;
  } cases[] = {
      {"nothing", [](KSEmail&) {}, false},
      {"loaded once", [](KSEmail& e) { e.set_LOADEDONCE(true); }, false},
      {"saved and synced",
       [](KSEmail& e) {
         e.set_SAVEDAT(9);
         e.set_SYNCDATA("{}");
       },
       false},
      {"read", [](KSEmail& e) { e.set_READ(true); }, true},
      {"send state", [](KSEmail& e) { e.set_SENDSTATE(libkestrun::EmailSendState::Sent); }, true},
      {"full body", [](KSEmail& e) { e.set_FULLBODY("x"); }, true},
  };
  for (const Case& c : cases) {
    // The new e-mail starts with the columns of the old one, so the two differ only by what the
    // case changes.
    auto after = std::make_shared<KSEmail>(nullptr, static_cast<const libkestrun::internal::Email&>(*before));
    c.change(*after);
    EXPECT_EQ(KSEmail::ChangeIsUserVisible()(before, after), c.visible) << c.name;
  }
}

}  // namespace
}  // namespace kestrun_test
