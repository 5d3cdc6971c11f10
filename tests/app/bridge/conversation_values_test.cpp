// The conversation value classes: their times, the stylings cache, the two kinds of conversation
// rows, and the participants line and from-label built over the user's accounts.
#include <gtest/gtest.h>

#include <jansson.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/conversation_values.h"
#include "core/model/memory_context.h"
#include "values_fixture.h"

namespace kestrun_test {
namespace {

using kestrun::ConvoItem;
using EmailValue = kestrun::Email;
using ItemValue = kestrun::Item;

// Participants come as a JSON object keyed by address. The user's two names differ, so a line that
// reads "Me" cannot have taken the full one.
const std::string kMe = R"({"me@home.example":{"short_display_name":"Me","full_display_name":"Note to self",)"
                        R"("is_current_user":true}})";
const std::string kBob =
    R"({"bob@x.example":{"short_display_name":"Bob","full_display_name":"Bob Stone","is_current_user":false}})";

// The same 1999 milliseconds come out in three forms: a conversation gives seconds with the
// fraction (1.999), an e-mail whole seconds (1.0), and a conversation row the raw count (1999).
// Code that compares times across these classes has to convert first.
TEST_F(ValuesTest, TimesKeepTheirOwnPrecision) {
  libkestrun::internal::Item row;
  row.set_MODIFIEDAT(1999);
  EXPECT_DOUBLE_EQ(ItemValue(std::make_shared<KSItem>(nullptr, row)).modifiedAt(), 1.999);

  libkestrun::internal::Email record;
  record.set_EMAILID("E1");
  record.set_CREATEDAT(1999);
  auto email = std::make_shared<KSEmail>(nullptr, record);
  // The fraction is cut off, not rounded: 1999 / 1000 gives 1, where rounding would give 2.
  EXPECT_EQ(EmailValue(email).createdAt(), 1.0);
  EXPECT_EQ(ConvoItem(std::make_shared<KSConvoItem>(email)).createdAt(), 1999u);
}

TEST_F(ValuesTest, StylingsAreParsedOnceAndKept) {
  libkestrun::internal::Email record;
  record.set_SERVERSTYLINGS(R"([{"start":0,"end":4}])");
  auto core = std::make_shared<KSEmail>(nullptr, record);
  const EmailValue email(core);
  const auto first = email.parsedServerStylings();
  ASSERT_EQ(first->size(), 1u);
  // The core text changes after the first read. A second parse would now find no entries, so
  // getting the one-entry result back shows that the kept one was used.
  core->set_SERVERSTYLINGS("[]");
  EXPECT_EQ(email.parsedServerStylings(), first);
  // A copy shares what was read.
  EXPECT_EQ(EmailValue(email).parsedServerStylings(), first);

  // A new value is needed here, since the one above already holds its parse. Text that cannot be
  // parsed gives an empty list, not a null result, so callers may look inside without a check.
  record.set_SERVERSTYLINGS("[{broken");
  const EmailValue broken(std::make_shared<KSEmail>(nullptr, record));
  EXPECT_TRUE(broken.parsedServerStylings()->empty());
  EXPECT_EQ(broken.parsedServerStylings(), broken.parsedServerStylings());
}

// The bodies are read in place, for a body may be tens of megabytes: a value, and the value a
// conversation row gives, read the core e-mail's own texts.
TEST_F(ValuesTest, BodiesAreTheCoreEmailsOwnTexts) {
  libkestrun::internal::Email record;
  record.set_CONVERSATION("<p>The new part.</p>");
  record.set_FULLBODY("<p>The new part.</p><blockquote>The old one.</blockquote>");
  auto core = std::make_shared<KSEmail>(nullptr, record);
  const EmailValue email(core);
  // The addresses of the characters are compared, not the texts: a copy would hold equal text at
  // another address and fail here.
  EXPECT_EQ(email.emailConversation().data(), core->get_CONVERSATION().data());
  EXPECT_EQ(email.fullBody().data(), core->get_FULLBODY().data());

  // The row is a temporary, gone at the end of this statement, while the value taken from it is
  // read afterwards; `core` still holds the e-mail by then.
  const std::optional<EmailValue> fromRow = ConvoItem(std::make_shared<KSConvoItem>(core)).getEmail();
  ASSERT_TRUE(fromRow);
  EXPECT_EQ(fromRow->emailConversation().data(), core->get_CONVERSATION().data());
  EXPECT_EQ(fromRow->fullBody().data(), core->get_FULLBODY().data());
}

TEST_F(ValuesTest, RowsOfTheOtherKindGiveNothing) {
  libkestrun::internal::Draft draft;
  draft.set_draft_id("D1");
  draft.set_modified_at(77);
  const ConvoItem draftRow(std::make_shared<KSConvoItem>(draft));
  EXPECT_TRUE(draftRow.isDraft());
  EXPECT_EQ(draftRow.getEmail(), std::nullopt);
  ASSERT_TRUE(draftRow.getDraft());
  EXPECT_EQ(draftRow.getDraft()->draftId(), std::optional<std::string>("D1"));
  // A draft row passes its time on unscaled, 77 in and 77 out, as an e-mail row does with its
  // creation time.
  EXPECT_EQ(draftRow.modifiedAt(), 77u);

  libkestrun::internal::Email record;
  record.set_EMAILID("E1");
  const ConvoItem emailRow(std::make_shared<KSConvoItem>(std::make_shared<KSEmail>(nullptr, record)));
  EXPECT_TRUE(emailRow.isEmail());
  EXPECT_FALSE(emailRow.getDraft().has_value());
  ASSERT_TRUE(emailRow.getEmail());
  EXPECT_EQ(emailRow.getEmail()->emailID(), "E1");
  // An empty subject reads as the placeholder, never as nothing.
  EXPECT_EQ(emailRow.getEmail()->emailSubject(), "(No Subject)");
  EXPECT_EQ(ItemValue(item("", "")).threadSubject(), "(No Subject)");
}

TEST_F(ValuesTest, BrokenSendersAreNothingAndAllParticipantsUseTheReceivers) {
  // Senders that cannot be parsed count as absent and do not spoil the line: the receivers alone
  // still give "Bob Stone".
  const ItemValue broken(item("{not json", kBob));
  EXPECT_EQ(broken.threadSenders(), std::nullopt);
  EXPECT_EQ(broken.allThreadParticipantsString(), "Bob Stone");
  // A receiver's entry replaces the sender's of the same address.
  const ItemValue both(item(R"({"bob@x.example":{"full_display_name":"Robert"}})", kBob));
  EXPECT_EQ(both.allThreadParticipantsString(), "Bob Stone");
}

TEST_F(ValuesTest, AddressOrders) {
  // By time, the earliest sender comes first and one without sent_at comes before them all: c@x
  // (none), A@x and d@x (3 each), b@x (9). The document lists them as b, A, c, d, so its own order
  // would fail both checks.
  const ItemValue conversation(
      item(R"({"b@x":{"sent_at":9},"A@x":{"sent_at":3},"c@x":{},"d@x":{"sent_at":3}})", ""));
  EXPECT_EQ(conversation.sendingEmailAddressesInOrder(), (std::vector<std::string>{"c@x", "A@x", "d@x", "b@x"}));
  EXPECT_EQ(conversation.sendingEmailAddressesInAlphabeticalOrder(),
            (std::vector<std::string>{"A@x", "b@x", "c@x", "d@x"}));
  // An empty receivers text gives an empty list.
  EXPECT_TRUE(conversation.recipientEmailAddressesInOrder().empty());
}

TEST_F(ValuesTest, SearchScoresReadWhatWasPopulated) {
  libkestrun::internal::Item row;
  row.set_SUBJECT("Lunch at noon, lunch again, Lunch");
  row.set_MODIFIEDAT(std::numeric_limits<int64_t>::max());  // not yet: no recency bonus
  // Each value gets its own core item made from the same row, so populating one leaves the other
  // without contents.
  const ItemValue populated(std::make_shared<KSItem>(nullptr, row));
  const ItemValue untouched(std::make_shared<KSItem>(nullptr, row));
  populated.populateSearchContentsInMemoryProperties();
  EXPECT_EQ(populated.searchContents(), "Lunch at noon, lunch again, Lunch");
  EXPECT_EQ(untouched.searchContents(), "");

  // Each term counts its case-sensitive occurrences (five points in the subject) less 18.
  for (const ItemValue* item : {&populated, &untouched}) item->scoreItemForSearchTerms({"Lunch", "noon"});
  // "Lunch" occurs twice, as the lower-case "lunch" does not count, and "noon" once: -8 and -13
  // make -21. Without populated contents nothing is found, and each of the two terms still costs
  // 18, hence -36 below.
  EXPECT_EQ(populated.searchMatchScore(), (2 * 5 - 18) + (5 - 18));
  EXPECT_EQ(untouched.searchMatchScore(), -36);
}

TEST_F(ValuesTest, ParticipantLinesOfDraftsAndSuggestedRules) {
  // One rule serves all the cases and just its field changes between them. Its value is an address
  // and its auxiliary info a name, so "From Ann" and "To Ann" show that the name is what gets
  // displayed.
  auto rule = std::make_shared<KSAutoSwipe>(nullptr);
  rule->setValue("ann@x.example");
  rule->setAuxiliaryInfo("Ann");
  struct Case {
    const char* what;
    std::string senders;
    std::string receivers;
    bool drafts;
    int suggestedField;  // 0: no suggestion
    const char* line;
  };
  // Drafts change the line to "Draft to" with the short name ("Bob"), while the ordinary line
  // names the other person in full ("Bob Stone"). A suggested rule goes before drafts: the
  // conversation rule brings back the ordinary line and the sender rule gives "From Ann", though
  // both cases have a draft.
  const Case cases[] = {
      {"drafts to the account's own address", kMe, kMe, true, 0, "Draft to self"},
      {"drafts without participants", "", "", true, 0, "Draft"},
      {"drafts to another person", kMe, kBob, true, 0, "Draft to Bob"},
      {"no drafts", kMe, kBob, false, 0, "Me to Bob Stone"},
      {"a conversation rule keeps the ordinary line", kMe, kBob, true, 30, "Me to Bob Stone"},
      {"a sender rule", kMe, kBob, true, 31, "From Ann"},
      {"a recipient rule", kMe, kBob, false, 32, "To Ann"},
  };
  for (const Case& c : cases) {
    // A new core item for each case keeps a suggestion set in one pass from reaching the next.
    // Both branches spell out the set's type because the conditional needs them to agree.
    auto core = item(c.senders, c.receivers, c.drafts ? std::set<std::string>{"D1"} : std::set<std::string>{});
    if (c.suggestedField != 0) {
      // The field is set on the shared rule before the item receives it. Cases with 0 skip the
      // whole block, so their item has neither a rule nor a rule state.
      rule->setField(libkestrun::AutoSwipeField{c.suggestedField});
      core->setAutoSwipe(rule);
      core->setAutoSwipeState(libkestrun::AutoSwipeRuleState{20});
    }
    EXPECT_EQ(ItemValue(core).threadParticipantsWithFont(kOnePointFont, 100), c.line) << c.what;
  }
}

// The user is named once in a from-label, however many of their addresses the e-mail carries.
class FromLabelTest : public ValuesTest {
 protected:
  // The store is emptied at both ends, so that a test neither meets e-mails from an earlier one
  // nor leaves its own behind.
  FromLabelTest() { memory_.clearStore(); }
  ~FromLabelTest() override { memory_.clearStore(); }

  // Builds the e-mail by applying `document` as a server document with its id under "_id", not by
  // filling a record by hand as the tests above do. The text must be a complete JSON object.
  EmailValue email(const std::string& document) {
    json_error_t error;
    json_t* parsed = json_loads(document.c_str(), 0, &error);
    EXPECT_NE(parsed, nullptr) << error.text;
    auto object = KestrunContext::applyServerDocument(parsed, "email", "_id", &memory_);
    // json_loads returned a reference that this function owns, so it is released here once the
    // document has been applied.
    json_decref(parsed);
    // The static cast checks nothing at run time; it relies on the kind "email" passed above.
    return EmailValue(std::static_pointer_cast<KSEmail>(object));
  }

  MemoryContext memory_;
};

TEST_F(FromLabelTest, TheUserIsNamedOnce) {
  struct Case {
    const char* what;
    std::string people;
    int onThread;
    const char* label;
  };
  // The documents call the user Maya, yet the labels say "Me" for the sender and "me" for a
  // receiver. In the first case the user is also among the receivers and is left out there, which
  // gives "Me to Bob" and not a second mention. In the second neither of the user's two cc
  // addresses shows. Other people appear by first name.
  const Case cases[] = {
      {"the user sent and received",
       R"("from":{"address":"me@home.example","name":"Maya"},)"
       R"("to":[{"address":"me@home.example","name":"Maya"},{"address":"bob@x.example","name":"Bob Stone"}])",
       3, "Me to Bob"},
      {"the user under two addresses in cc",
       R"("from":{"address":"ann@x.example","name":"Ann Lee"},)"
       R"("cc":[{"address":"me@home.example","name":"Maya"},{"address":"me@work.example","name":"Maya"}])",
       2, "Ann"},
      {"someone to the user", R"("from":{"address":"ann@x.example","name":"Ann Lee"},"to":[{"address":"me@home.example"}])",
       3, "Ann to me"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own id (E1, E2, E3), because all of them go into the same memory_.
    // `people` is pasted in as bare members, so it must carry its own inner commas and no trailing
    // one.
    const EmailValue value = email(R"({"_id":"E)" + std::to_string(++n) +
                                   R"(","acct_id":"A","created_at":5000,)" + c.people + "}");
    EXPECT_EQ(value.emailFromLabelWithFont(kOnePointFont, 100, c.onThread), c.label) << c.what;
  }
}

}  // namespace
}  // namespace kestrun_test
