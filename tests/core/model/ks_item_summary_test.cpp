/*
 * Feeds e-mail documents and drafts into an in-memory context and checks how the conversation's
 * item keeps its summary: counts, preview, participants, aggregate text, banner and search score.
 * An e-mail reaches the item through its parent id when its document is applied, while drafts are
 * added and removed on the item directly. The tests hold the very object that the context updates,
 * so they read results from it without a commit or a new fetch. Many cases apply messages out of
 * time order, because arrival order and creation time decide different parts of the summary.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/foundation/utility.h"
#include "core/model/ks_email.h"
#include "core/model/ks_item.h"
#include "core/model/participant_batch.h"
#include "mail_fixture.h"

namespace kestrun_test {
namespace {

using libkestrun::ItemState;

// Conversations in the memory context: an item "I" and e-mail documents filed under it.
class SummaryTest : public MailTest {
 protected:
  // The item exists before any e-mail is applied, so arriving documents update the object that
  // item_ points to.
  SummaryTest() : item_(std::static_pointer_cast<KSItem>(memory_.createObject("KSITEM", "I"))) {}

  // The keys are JSON members without the outer braces. The returned e-mail is the live object, so
  // a test can go on to change its flags.
  std::shared_ptr<KSEmail> email(const std::string& id, const std::string& keys) {
    return applyEmail("{'_id': '" + id + "', 'acct_id': 'A', 'p_id': 'I', " + keys + "}", &memory_);
  }

  std::string senders() { return dump(item_->threadSendersJson()); }

  std::shared_ptr<KSItem> item_;
};

// E1 is newer but arrives first. E2 at 100 must leave preview and times at E1's values, yet it
// still raises the count to 2, brings the star and adds its sender. The aggregate text follows
// arrival, hence "one.two.". One unread e-mail is enough to keep the thread unread.
TEST_F(SummaryTest, AnOlderEmailChangesCountsPeopleAndTextButNotThePreview) {
  email("E1",
        "'created_at': 200, 'preview': 'newer', 'conversation': 'one.', 'from': {'address': 'bob@x.example', "
        "'name': 'Bob'}, 'to': [{'address': 'carol@x.example', 'name': 'Carol'}]");
  email("E2",
        "'created_at': 100, 'preview': 'older', 'conversation': 'two.', 'starred': true, 'read': true,"
        " 'from': {'address': 'dan@x.example', 'name': 'Dan'}");
  EXPECT_EQ(item_->threadPreview(), "newer");
  EXPECT_EQ(item_->threadTimestamp(), 200);
  EXPECT_EQ(item_->modifiedAt(), 200);
  EXPECT_EQ(item_->threadCount(), 2);
  EXPECT_EQ(item_->threadUnreadCount(), 1);
  EXPECT_FALSE(item_->threadRead());
  EXPECT_EQ(item_->threadStarredCount(), 1);
  EXPECT_TRUE(item_->threadStarred());
  EXPECT_TRUE(item_->threadHasEmails());
  EXPECT_EQ(item_->aggregateConvo(), "one.two.");
  // The caller owns this object, while the members looked up in it are borrowed, so the release
  // comes after the last lookup.
  json_t* all = item_->allParticipants();
  EXPECT_NE(json_object_get(all, "bob@x.example"), nullptr);
  EXPECT_NE(json_object_get(all, "dan@x.example"), nullptr);
  EXPECT_NE(json_object_get(all, "carol@x.example"), nullptr);
  json_decref(all);
  ASSERT_EQ(item_->emails()->size(), 2u);
}

// Inside a batch the participant texts stay as they were until it finishes, then read exactly as
// e-mail by e-mail writing leaves them.
TEST_F(SummaryTest, ABatchWritesTheParticipantsOnceAsEmailByEmailWould) {
  // The times run 100, 300, 200, bob sends twice, and dan is a sender first and a receiver later.
  // A batch that sorted the e-mails or merged people differently could therefore end with other
  // texts.
  const char* const emails[][2] = {
      {"E1", "'created_at': 100, 'from': {'address': 'bob@x.example', 'name': 'Bob'}, 'to': [{'address': "
             "'carol@x.example', 'name': 'Carol'}]"},
      {"E2", "'created_at': 300, 'from': {'address': 'dan@x.example', 'name': 'Dan'}, 'cc': [{'address': "
             "'erin@x.example', 'name': 'Erin'}]"},
      {"E3", "'created_at': 200, 'from': {'address': 'bob@x.example', 'name': 'Bob'}, 'to': [{'address': "
             "'dan@x.example', 'name': 'Dan'}]"},
  };
  for (const auto& [id, keys] : emails) email(id, keys);
  const std::string senders_one_by_one = item_->threadSenders();
  const std::string receivers_one_by_one = item_->threadReceivers();

  auto batched = std::static_pointer_cast<KSItem>(memory_.createObject("KSITEM", "J"));
  const std::string before = batched->threadSenders();
  {
    ParticipantBatch batch(memory_);
    for (const auto& [id, keys] : emails) {
      // The ids get a "J" in front because E1 to E3 already exist in the same context under item
      // "I".
      applyEmail("{'_id': 'J" + std::string(id) + "', 'acct_id': 'A', 'p_id': 'J', " + keys + "}", &memory_);
    }
    EXPECT_EQ(batched->threadSenders(), before);
    // finish() writes the collected participants. The checks after the block also show that the
    // context no longer points to the batch once it is gone.
    batch.finish();
  }
  EXPECT_EQ(batched->threadSenders(), senders_one_by_one);
  EXPECT_EQ(batched->threadReceivers(), receivers_one_by_one);
  EXPECT_EQ(memory_.participantBatch(), nullptr);
}

// Each control character becomes one blank of its own, so the carriage return and line feed pair
// leaves two.
TEST_F(SummaryTest, PreviewTurnsBreaksAndTabsIntoBlanks) {
  email("E1", "'created_at': 1, 'preview': 'one\\r\\ntwo\\tthree'");
  EXPECT_EQ(item_->threadPreview(), "one  two three");
}

// A huge e-mail's item keeps the start of its preview, or of its text when it brings none, cut on a
// character: the list shows two lines of it, and the whole went into every copy of the item.
TEST_F(SummaryTest, APreviewKeepsTheStartOfAHugeEmail) {
  // The three-byte character starts after 999 bytes, so a cut at 1,000 would split it; the preview
  // stops before it instead. E1 has an empty preview and falls back to its text, E2 brings the
  // same string as its preview, and both must end up equal.
  const std::string huge = std::string(999, 'a') + "\xE2\x82\xAC" + std::string(1024 * 1024, 'b');
  email("E1", "'created_at': 1, 'preview': '', 'conversation': '" + huge + "'");
  EXPECT_EQ(item_->threadPreview(), std::string(999, 'a'));
  email("E2", "'created_at': 2, 'preview': '" + huge + "'");
  EXPECT_EQ(item_->threadPreview(), std::string(999, 'a'));
}

// The second e-mail calls the same address Bobby, but the entry keeps the name Bob. sent_at takes
// the time of the e-mail applied last, 100, although 200 is later. The check compares the whole
// JSON text, so an added member or another key order fails it too.
TEST_F(SummaryTest, AKnownSenderOnlyMovesItsSentTime) {
  email("E1", "'created_at': 200, 'from': {'address': 'bob@x.example', 'name': 'Bob'}");
  email("E2", "'created_at': 100, 'from': {'address': 'bob@x.example', 'name': 'Bobby'}");
  EXPECT_EQ(senders(),
            R"({"bob@x.example":{"full_display_name":"Bob","is_current_user":false,)"
            R"("is_original_participant":true,"name":"Bob","sent_at":100,"short_display_name":"Bob"}})");
}

// E2 brings new people but leaves the original sender and recipients as E1 set them. The user's
// own address came without a name: the original recipients show the address in its place, while
// the receivers' entry is marked as the current user and shortened to "Me".
TEST_F(SummaryTest, TheFirstMessagesPeopleAreTheOriginalParticipants) {
  email("E1",
        "'created_at': 1, 'from': {'address': 'bob@x.example', 'name': 'Bob'},"
        " 'to': [{'address': 'carol@x.example', 'name': 'Carol'}], 'cc': [{'address': 'me@home.example'}]");
  email("E2",
        "'created_at': 2, 'from': {'address': 'dan@x.example', 'name': 'Dan'}, 'to': [{'address': "
        "'eve@x.example'}]");
  EXPECT_EQ(dump(item_->originalSender()), R"({"address":"bob@x.example","name":"Bob"})");
  EXPECT_EQ(
      dump(item_->originalRecipients()),
      R"([{"address":"carol@x.example","name":"Carol"},{"address":"me@home.example","name":"me@home.example"}])");
  json_t* receivers = item_->threadReceiversJson();
  json_t* own = json_object_get(receivers, "me@home.example");
  EXPECT_EQ(std::string(json_string_value(json_object_get(own, "short_display_name"))), "Me");
  EXPECT_TRUE(json_is_true(json_object_get(own, "is_current_user")));
  json_decref(receivers);
}

TEST_F(SummaryTest, AggregateTextIsCutOnACharacterWithinItsLimit) {
  // 999 bytes, then a three-byte character across the 1,000-byte limit.
  email("E1", "'created_at': 1, 'conversation': '" + std::string(999, 'a') + "\xE2\x82\xAC'");
  EXPECT_EQ(item_->aggregateConvo(), std::string(999, 'a'));
  email("E2", "'created_at': 2, 'conversation': 'more'");
  // Only one byte is left below the limit after the first text, so just the "m" of "more" is
  // added.
  EXPECT_EQ(item_->aggregateConvo().size(), 999u + 1u);
  // json_stringn returns null for invalid UTF-8, so a non-null result proves that no part of the
  // cut character stayed behind.
  json_t* text = json_stringn(item_->aggregateConvo().data(), item_->aggregateConvo().size());
  EXPECT_NE(text, nullptr);
  json_decref(text);
}

TEST_F(SummaryTest, ReadAndStarredCountsNeverGoBelowZero) {
  auto message = email("E1", "'created_at': 1, 'read': true");
  ASSERT_EQ(item_->threadUnreadCount(), 0);
  // A drifted summary: the row says unread although no e-mail is.
  item_->setThreadRead(false);
  struct Step {
    bool read;
    bool starred;
    int unread;
    bool threadRead;
    int starredCount;
    bool threadStarred;
  };
  // The first and last steps report a read e-mail when the unread count is already 0; taking one
  // off blindly would give -1. The two steps between move both counts to 1 and back.
  const Step steps[] = {
      {true, false, 0, true, 0, false},  // read again at 0: stays 0, and the thread reads as read
      {false, true, 1, false, 1, true},  // unread and starred
      {true, false, 0, true, 0, false},  // back
      {true, false, 0, true, 0, false},
  };
  for (const Step& step : steps) {
    // Marks left from the step before are cleared first. Setting the opposite value and then the
    // wanted one marks both flags as changed, even where the e-mail already held that value; the
    // wanted value has to come last because the item reads it.
    message->clearChangedFields();
    // Every step reports a change of both flags, as a drifted writer might.
    message->set_READ(!step.read);
    message->set_READ(step.read);
    message->set_STARRED(!step.starred);
    message->set_STARRED(step.starred);
    item_->updateThreadFromEmail(*message);
    EXPECT_EQ(item_->threadUnreadCount(), step.unread);
    EXPECT_EQ(item_->threadRead(), step.threadRead);
    EXPECT_EQ(item_->threadStarredCount(), step.starredCount);
    EXPECT_EQ(item_->threadStarred(), step.threadStarred);
  }
}

// Each of the three unsent e-mails adds one, and the preview then names the number instead of the
// text "p".
TEST_F(SummaryTest, UnsentEmailsNameTheirNumberInThePreview) {
  for (const char* id : {"E1", "E2", "E3"}) email(id, "'created_at': 1, 'send_state': 1, 'preview': 'p'");
  EXPECT_EQ(item_->threadUnsentCount(), 3);
  EXPECT_EQ(item_->previewText(), "3 unsent messages");
  auto first = KSEmail::fetch("E1", &memory_);
  // A document that only brings saved_at takes E1 out of the unsent e-mails, and the item's count
  // falls from 3 to 2 with no further call on the item.
  json_t* acknowledged = doc("{'_id': 'E1', 'saved_at': 5}");
  KestrunContext::applyDocumentFields(first, acknowledged);
  json_decref(acknowledged);
  EXPECT_EQ(item_->threadUnsentCount(), 2);
}

// The Desktop snooze type stays set to the end, so the later checks show that the state, not the
// snooze type, selects the deferral text. An empty preview and an empty subject each have a fixed
// text in their place.
TEST_F(SummaryTest, PreviewTextByState) {
  item_->setThreadPreview("thread");
  item_->setState(ItemState::Later);
  item_->setSnoozeType(libkestrun::SnoozeType::Desktop);
  EXPECT_EQ(item_->previewText(), "Deferred to Desktop");
  item_->setState(ItemState::List);
  EXPECT_EQ(item_->previewText(), "thread");
  item_->setState(ItemState::Inbox);
  EXPECT_EQ(item_->previewText(), "thread");
  item_->setThreadPreview("");
  EXPECT_EQ(item_->previewText(), "This message has no content.");
  item_->setSubject("");
  EXPECT_EQ(item_->threadSubject(), "(No Subject)");
}

// Later, List and Spam show a banner without any rule. An Active rule shows one only while the
// item is still in the state the rule gave it: Archive with Archive does, Inbox with Archive does
// not. A suggestion shows in the inbox, and an ignored rule shows nothing even when the states
// agree.
TEST_F(SummaryTest, Banner) {
  using Rule = libkestrun::AutoSwipeRuleState;
  struct Case {
    ItemState state;
    Rule rule;
    ItemState ruleState;
    bool banner;
  };
  const Case cases[] = {
      {ItemState::Later, Rule::None, ItemState::None, true},
      {ItemState::List, Rule::None, ItemState::None, true},
      {ItemState::Spam, Rule::None, ItemState::None, true},
      {ItemState::Inbox, Rule::None, ItemState::None, false},
      {ItemState::Inbox, Rule::Suggested, ItemState::None, true},
      {ItemState::Archive, Rule::Active, ItemState::Archive, true},
      {ItemState::Inbox, Rule::Active, ItemState::Archive, false},
      {ItemState::Trash, Rule::SwipedByOtherUser, ItemState::Trash, true},
      {ItemState::Archive, Rule::Ignored, ItemState::Archive, false},
  };
  for (const Case& c : cases) {
    // One item serves all cases, so each round sets all three values and nothing carries over from
    // the case before.
    item_->setState(c.state);
    item_->setAutoSwipeState(c.rule);
    item_->setAutoSwipeItemState(c.ruleState);
    EXPECT_EQ(item_->shouldShowBanner(), c.banner)
        << static_cast<int>(c.state) << " " << static_cast<int>(c.rule) << " "
        << static_cast<int>(c.ruleState);
  }
}

TEST_F(SummaryTest, DraftsOfANewConversation) {
  auto d = draft("D1", std::nullopt, 50);
  // The three-byte character after 98 bytes no longer fits the draft's preview and is dropped
  // whole, which leaves 98 bytes.
  d.set_plain_content(std::string(98, 'x') + "\xE2\x82\xAC");
  d.set_cc({libkestrun::internal::EmailName("Bob again", "bob@x.example"), {"Cy", "cy@x.example"}});
  item_->addDraft(d);
  // Adding the same draft again must change nothing: the thread count stays 1.
  item_->addDraft(d);
  EXPECT_EQ(item_->threadCount(), 1);
  EXPECT_TRUE(item_->threadHasDrafts());
  EXPECT_EQ(item_->threadPreview(), std::string(98, 'x'));
  EXPECT_EQ(senders(),
            R"({"me@home.example":{"full_display_name":"Note to self","is_original_participant":true,)"
            R"("name":"Me","sent_at":50,"short_display_name":"Me"}})");
  EXPECT_EQ(dump(item_->originalRecipients()),
            R"([{"address":"bob@x.example","name":"Bob"},{"address":"cy@x.example","name":"Cy"}])");
}

// The row lists draft X, but no such draft object was put into the context. removeDraft must then
// leave the row alone, with no column marked as changed and the count still 1.
TEST_F(SummaryTest, RemovingADraftTheCacheDoesNotHoldChangesNothing) {
  libkestrun::internal::Item row;
  row.set_ITEMID("J");
  row.set_DRAFTIDS({"X"});
  row.set_EMAILCOUNT(1);
  memory_.insertItem(row);
  auto item = KSItem::fetch("J", &memory_);
  item->removeDraft("X");
  EXPECT_EQ(item->changedColumnCount(), 0u);
  EXPECT_EQ(item->threadCount(), 1);
}

// The draft at 300 covers the mail at 100 in the preview. Removing it brings back the mail's text
// and lowers the count from 2 to 1.
TEST_F(SummaryTest, RemovingADraftShowsTheNewestRemainingMessage) {
  email("E1", "'created_at': 100, 'preview': 'mail'");
  item_->addDraft(draft("D1", std::string("I"), 300));
  EXPECT_EQ(item_->threadPreview(), "draft text D1");
  item_->removeDraft("D1");
  EXPECT_EQ(item_->threadPreview(), "mail");
  EXPECT_EQ(item_->threadCount(), 1);
  EXPECT_FALSE(item_->threadHasDrafts());
}

// Once D2 is gone, the newest e-mail (E2 at 300) has to be compared with the newest draft (D1 at
// 200). Taking the last e-mail to arrive would pick E1 at 100 and show "old mail" or the draft
// instead.
TEST_F(SummaryTest, RemovingADraftComparesTheNewestOfEachKind) {
  // The caches are in arrival order, not in time order.
  email("E2", "'created_at': 300, 'preview': 'new mail'");
  email("E1", "'created_at': 100, 'preview': 'old mail'");
  item_->addDraft(draft("D1", std::string("I"), 200));
  item_->addDraft(draft("D2", std::string("I"), 400));
  EXPECT_EQ(item_->threadPreview(), "draft text D2");
  item_->removeDraft("D2");
  EXPECT_EQ(item_->threadPreview(), "new mail");
}

TEST_F(SummaryTest, SearchScoreCountsTermsAndRecency) {
  email("E1", "'created_at': 1, 'conversation': 'apple pie apple', 'subject': 'x'");
  item_->setSubject("apple news");
  // Prepares the text that is searched; a find result of 0 below means that it opens with the
  // subject.
  item_->populateSearchContentsInMemoryProperties();
  EXPECT_EQ(item_->searchContents().find("apple news"), 0u);
  const int64_t now = libkestrun::Utility::now_ms();
  const int64_t day = 24 * 60 * 60 * 1000;
  struct Case {
    int64_t modifiedAt;
    std::vector<std::string> terms;
    int32_t low;
    int32_t high;
  };
  // Exact scores use the same value for low and high. The case from a moment ago needs a range
  // because the clock moves on between taking now and scoring; its upper bound of 172,800 is two
  // days in seconds. An empty term adds nothing, so {"apple", ""} scores like {"apple"}.
  const Case cases[] = {
      // aggregate 2 + subject 5 - 18 = -11; three days old adds nothing.
      {now - 3 * day, {"apple"}, -11, -11},
      {now - 3 * day, {"pear"}, -18, -18},
      {now - 3 * day, {"apple", ""}, -11, -11},
      // Between one and two days old adds 1.
      {now - 36 * 60 * 60 * 1000, {"pear"}, -17, -17},
      // Changed a moment ago: the most recent, finite and bounded.
      {now - 1, {"pear"}, 0, 2 * 24 * 60 * 60},
      // Changed in the future: its age is unknown, it adds nothing.
      {now + 60 * 1000, {"pear"}, -18, -18},
      {now + day, {"apple"}, -11, -11},
  };
  for (const Case& c : cases) {
    item_->setModifiedAt(c.modifiedAt);
    item_->scoreItemForSearchTerms(c.terms);
    EXPECT_GE(item_->searchMatchScore(), c.low) << c.modifiedAt - now;
    EXPECT_LE(item_->searchMatchScore(), c.high) << c.modifiedAt - now;
  }
  // Matches do not overlap: "aa" could start at three places in "aaaa" but counts twice.
  EXPECT_EQ(KSItem::countOccurrences("aaaa", "aa"), 2);
}

// No item P exists beforehand: the e-mail's updateParentItem creates it with the search-only
// revision and takes over the subject. A second search that finds the same e-mail replaces the
// search id but must not count the e-mail again, so the thread count stays 1.
TEST_F(SummaryTest, CloudSearchEmailsBuildASearchOnlyItem) {
  auto message = std::make_shared<KSEmail>(&memory_);
  message->set_EMAILID("S1");
  message->set_PARENTITEMID("P");
  message->set_ACCOUNTID("A");
  message->set_CREATEDAT(77);
  message->set_SUBJECT("Found");
  message->updateParentItem("search-1", &memory_);
  auto item = KSItem::fetch("P", &memory_);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->masterRev(), KSItem::searchOnlyMasterRev());
  EXPECT_EQ(item->searchID(), "search-1");
  EXPECT_EQ(item->subject(), "Found");
  EXPECT_EQ(item->threadCount(), 1);
  message->updateParentItem("search-2", &memory_);
  EXPECT_EQ(item->searchID(), "search-2");
  EXPECT_EQ(item->threadCount(), 1);
}

}  // namespace
}  // namespace kestrun_test
