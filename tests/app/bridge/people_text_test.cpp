// The people texts over participant objects, measured with the fixed-advance measurer: in the
// 2-point font every character is one point wide, so a width is a number of characters.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/bridge/people_text.h"
#include "pinned_locale.h"
#include "ui/kit/font.h"
#include "ui/kit/text_measurer.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::KestrunUtilsDictionary;
using kestrun::KestrunUtilsString;

const kui::Font kFont{"Helvetica Neue", 2, kui::Font::kRegularWeight, 0};

// A sentAt of 0 leaves the sent_at key out, so such a person has no sending time at all. The
// is_current_user flag is always written, even when false.
Json person(const std::string& shortName, const std::string& fullName, bool isUser = false, double sentAt = 0) {
  Json::object p{{"short_display_name", shortName}, {"full_display_name", fullName}, {"is_current_user", isUser}};
  if (sentAt > 0) p["sent_at"] = sentAt;
  return Json(p);
}

// The two names differ on purpose: a line about the user alone shows "Note to self", and one that
// names the user among others shows "Me".
const Json kMePerson = person("Me", "Note to self", true);
// Sending times 3, 2 and 1 make Ann, Bob, Cy the order from latest to earliest. Dee and Ed have no
// time and serve as recipients.
const Json kAnn = person("Ann", "Ann Lee", false, 3);
const Json kBobPerson = person("Bob", "Bob Stone", false, 2);
const Json kCy = person("Cy", "Cy Young", false, 1);
const Json kDee = person("Dee", "Dee Marsh");
const Json kEd = person("Ed", "Ed Wood");

class PeopleTextTest : public ::testing::Test {
 protected:
  // Clears the current measurer before each test, so the widths in the tables do not depend on one
  // set elsewhere.
  PeopleTextTest() { kui::TextMeasurer::setCurrent(nullptr); }
};

// The table is looked up by suffix type, then by number of names. The plain type has 12 entries,
// while "others" has 13, since it also covers 0 names, where the count stands alone as in "%@
// others". With a suffix the last placeholder takes the count, so 12 names need 13 placeholders.
TEST_F(PeopleTextTest, TheFormatTableJoinsNamesAndCounts) {
  const auto& table = KestrunUtilsString::formatStringMap();
  EXPECT_EQ(table.at("SUFFIX_TYPE_NONE").size(), 12u);
  EXPECT_EQ(table.at("SUFFIX_TYPE_OTHERS").size(), 13u);
  // Entries are functions that return the format, hence the second pair of parentheses.
  EXPECT_EQ(table.at("SUFFIX_TYPE_NONE").at(1)(), "%@");
  EXPECT_EQ(table.at("SUFFIX_TYPE_NONE").at(3)(), "%@, %@ & %@");
  EXPECT_EQ(table.at("SUFFIX_TYPE_OTHERS").at(0)(), "%@ others");
  EXPECT_EQ(table.at("SUFFIX_TYPE_PARTICIPANTS").at(1)(), "%@ & %@ participants");
  EXPECT_EQ(table.at("SUFFIX_TYPE_NONE").at(12)(), "%@, %@, %@, %@, %@, %@, %@, %@, %@, %@, %@ & %@");
  EXPECT_EQ(table.at("SUFFIX_TYPE_OTHERS").at(12)(),
            "%@, %@, %@, %@, %@, %@, %@, %@, %@, %@, %@, %@ & %@ others");

  // The user reads as "Me", a plain name as it is; a placeholder without an argument stays.
  EXPECT_EQ(KestrunUtilsString::generateCommaSeparatedStringForPeople({kMePerson, Json("Zed"), kAnn},
                                                                      "SUFFIX_TYPE_OTHERS", 2, 7),
            "Me, Zed & 7 others");
  EXPECT_EQ(KestrunUtilsString::stringWithFormat("%@ to %@", {"Ann"}), "Ann to %@");
}

// Runs the whole line, senders then recipients, through widths that force each way of shortening
// it.
TEST_F(PeopleTextTest, ParticipantsLines) {
  // Five people with two-letter names and no sending times. The numbered addresses r0 to r4 give
  // them a fixed order.
  std::vector<Json> five;
  for (const char* name : {"Va", "Wu", "Xi", "Yo", "Zo"}) five.push_back(person(name, name));
  Json::object fiveRecipients;
  for (size_t i = 0; i < five.size(); ++i) fiveRecipients["r" + std::to_string(i) + "@x.example"] = five[i];

  struct Case {
    const char* what;
    Json::object senders;
    Json::object recipients;
    double width;
    const char* line;
  };
  // A pair with the user shows the other person's full name, while "Bob to Cy" uses short ones.
  // When the senders do not all fit, the rest of both sides share one count: Ann is named, and 2
  // senders plus 2 recipients make "4 others". If not even one fits, the count covers all 5.
  // Counts are the last resort and are shown even when too wide: "Ann & Bob to " takes 13 of 20,
  // and "5 others" needs 8 of the 7 left.
  const Case cases[] = {
      {"the user alone", {{"me@x", kMePerson}}, {}, 100, "Note to self"},
      {"the user to the user", {{"me@x", kMePerson}}, {{"me@x", kMePerson}}, 100, "Note to self"},
      {"the user to one person", {{"me@x", kMePerson}}, {{"bob@x", kBobPerson}}, 100, "Me to Bob Stone"},
      {"one person to the user", {{"bob@x", kBobPerson}}, {{"me@x", kMePerson}}, 100, "Bob Stone"},
      {"one person to nobody", {{"bob@x", kBobPerson}}, {}, 100, "Bob"},
      {"one person to another", {{"bob@x", kBobPerson}}, {{"cy@x", kCy}}, 100, "Bob to Cy"},
      {"a recipient who also sent is a sender only",
       {{"ann@x", kAnn}, {"bob@x", kBobPerson}},
       {{"bob@x", kBobPerson}, {"cy@x", kCy}},
       100,
       "Ann & Bob to Cy"},
      {"three fitting senders, then the recipients shortest first",
       {{"ann@x", kAnn}, {"bob@x", kBobPerson}, {"cy@x", kCy}},
       {{"dee@x", kDee}, {"ed@x", kEd}},
       40,
       "Ann, Bob & Cy to Ed & Dee"},
      // "Ann & 4 others" is 14 wide, "Ann, Bob & 3 others" 19.
      {"senders that do not fit count the rest together",
       {{"ann@x", kAnn}, {"bob@x", kBobPerson}, {"cy@x", kCy}},
       {{"dee@x", kDee}, {"ed@x", kEd}},
       16,
       "Ann & 4 others"},
      {"no sender fits",
       {{"ann@x", kAnn}, {"bob@x", kBobPerson}, {"cy@x", kCy}},
       {{"dee@x", kDee}, {"ed@x", kEd}},
       5,
       "5 participants"},
      // "Ann & Bob" fits with room 20 - 13 for the recipients, where "Va & 4 others" does not.
      {"no recipient fits",
       {{"ann@x", kAnn}, {"bob@x", kBobPerson}},
       fiveRecipients,
       20,
       "Ann & Bob to 5 others"},
      {"no sender at all", {}, {{"dee@x", kDee}, {"ed@x", kEd}}, 100, "Unknown sender to Ed & Dee"},
      {"senders latest first, whatever their addresses",
       {{"a@x", kCy}, {"b@x", kBobPerson}, {"c@x", kAnn}},
       {},
       100,
       "Ann, Bob & Cy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KestrunUtilsString::generateParticipantsListForSenders(Json(c.senders), Json(c.recipients), kFont,
                                                                     c.width),
              c.line)
        << c.what;
  }
}

// Checks the step that fits one list of names into a width, together with its report of whether it
// had to cut.
TEST_F(PeopleTextTest, FittingNamesToAWidth) {
  const std::vector<Json> three{kAnn, kBobPerson, kCy};
  struct Case {
    // Chooses the wording when no name fits: "participants" for senders, "others" for recipients.
    bool senders;
    // People outside the list who are added to the count once names are dropped: 3 names and 2
    // extra give "5 participants".
    int extra;
    double width;
    const char* text;
    bool truncated;
  };
  // The flag does not mean that a name is missing: at width 20 it is true although all three names
  // stand in the text. At 13.4 the width counts as 13, one short of "Ann & 2 others", so no name
  // is left.
  const Case cases[] = {
      {true, 0, 100, "Ann, Bob & Cy", false},
      {true, 4, 100, "Ann, Bob & Cy", false},  // all fit: the extra count is not shown
      {true, 0, 14, "Ann & 2 others", true},
      // The last name does not fit with its count, but without a count the names stand whole.
      {true, 0, 20, "Ann, Bob & Cy", true},
      {false, 0, 4, "3 others", true},
      {true, 2, 4, "5 participants", true},
      // Widths are compared whole: 14.4 counts as 14, where "Ann & 2 others" (14 wide) fits.
      {true, 0, 14.4, "Ann & 2 others", true},
      {true, 0, 13.4, "3 participants", true},
  };
  for (const Case& c : cases) {
    const kestrun::FittedNames fitted =
        KestrunUtilsString::generateCommaSeparatedNamesForPeople(three, c.senders, c.extra, kFont, c.width);
    EXPECT_EQ(fitted.stringValue, c.text) << c.width;
    EXPECT_EQ(fitted.truncationOccurred, c.truncated) << c.width;
  }
  // With no names the text is empty and the extra count of 3 is ignored, so callers do not get "3
  // participants" from an empty list.
  const kestrun::FittedNames none = KestrunUtilsString::generateCommaSeparatedNamesForPeople({}, true, 3, kFont, 50);
  EXPECT_EQ(none.stringValue, "");
  EXPECT_FALSE(none.truncationOccurred);
}

// Full names are used here, except that the user reads as "Me". Ignoring case is what puts "bea
// Ray" before "Me", as a capital M would otherwise sort ahead of a small b.
TEST_F(PeopleTextTest, AllParticipantsSortIgnoringCaseAndStopAtTwelve) {
  EXPECT_EQ(KestrunUtilsString::generateCommaSeparatedStringForAllPeople(Json(Json::object{})), "");
  EXPECT_EQ(KestrunUtilsString::generateCommaSeparatedStringForAllPeople(
                Json(Json::object{{"b@x", person("b", "bea Ray")}, {"a@x", kAnn}, {"me@x", kMePerson}})),
            "Ann Lee, bea Ray & Me");
  // Letters beyond ASCII fold their case too: "Érica" sorts as "érica", after "émile".
  EXPECT_EQ(KestrunUtilsString::generateCommaSeparatedStringForAllPeople(Json(Json::object{
                {"a@x", person("É", "Érica Roy")}, {"b@x", person("é", "émile Blanc")}, {"c@x", person("E", "Eva")}})),
            "Eva, émile Blanc & Érica Roy");

  // The numbers are padded to two digits so that sorting as text gives the numeric order; without
  // the zero, P10 would come before P2. Of 14 people 12 are named and 2 are counted.
  Json::object fourteen;
  for (int i = 14; i >= 1; --i) {
    const std::string name = (i < 10 ? "P0" : "P") + std::to_string(i);
    fourteen[name + "@x.example"] = person(name, name);
  }
  EXPECT_EQ(KestrunUtilsString::generateCommaSeparatedStringForAllPeople(Json(fourteen)),
            "P01, P02, P03, P04, P05, P06, P07, P08, P09, P10, P11, P12 & 2 others");
}

// Recipients go by length of name: Bo and Al tie and stay in address order, then comes Cyd.
// Senders go by time, so Cyd at 9 precedes Al at 5, and Bo without a time follows. In both lists
// the user ends up last.
TEST_F(PeopleTextTest, SortsKeepTheSetsOrderOnTies) {
  const Json set(Json::object{{"a@x", person("Bo", "Bo")},
                              {"b@x", person("Me", "Note to self", true)},
                              {"c@x", person("Al", "Al", false, 5)},
                              {"d@x", person("Cyd", "Cyd", false, 9)}});
  std::vector<std::string> names;
  for (const Json& p : KestrunUtilsString::sortedRecipients(set)) names.push_back(p["short_display_name"].string_value());
  EXPECT_EQ(names, (std::vector<std::string>{"Bo", "Al", "Cyd", "Me"}));
  names.clear();
  for (const Json& p : KestrunUtilsString::sortedSenders(set)) names.push_back(p["short_display_name"].string_value());
  EXPECT_EQ(names, (std::vector<std::string>{"Cyd", "Al", "Bo", "Me"}));
}

// Labels depend on who sent, who received, and how that compares with the size of the
// conversation.
TEST_F(PeopleTextTest, FromLabels) {
  struct Case {
    const char* what;
    Json sender;
    Json::object recipients;
    // Number of people in the conversation, the sender included, which may be more than this one
    // message reached.
    int people;
    const char* label;
  };
  // "Everyone" needs the sender and at least two recipients to make up the conversation: Ann, Bob
  // and Cy are 3 of 3. With a single recipient the name is kept, as in "Ann to Bob" for 2 of 2.
  // Sent to 2 of 5 people, the message names its recipients. Between two people the recipient is
  // left out when either side is the user, giving "Me" or "Ann". A sender with an empty name still
  // gets a label, "Unknown sender".
  const Case cases[] = {
      {"the user to nobody", kMePerson, {}, 3, "Note to self"},
      {"the user to the user", kMePerson, {{"me@x", kMePerson}}, 3, "Note to self"},
      {"the user in a conversation of two", kMePerson, {{"bob@x", kBobPerson}}, 2, "Me"},
      {"sent to the user only, two people", kAnn, {{"me@x", kMePerson}}, 2, "Ann"},
      {"sent to the user only, more people", kAnn, {{"me@x", kMePerson}}, 3, "Ann to me"},
      {"fewer recipients than people",
       kAnn,
       {{"bob@x", kBobPerson}, {"me@x", kMePerson}},
       5,
       "Ann to Bob & Me"},
      {"fewer recipients, the user named last",
       kAnn,
       {{"a@x", kMePerson}, {"z@x", kBobPerson}},
       5,
       "Ann to Bob & Me"},
      {"the user to fewer people", kMePerson, {{"bob@x", kBobPerson}}, 4, "Me to Bob"},
      {"one recipient, all of the conversation", kAnn, {{"bob@x", kBobPerson}}, 2, "Ann to Bob"},
      {"everyone", kAnn, {{"bob@x", kBobPerson}, {"cy@x", kCy}}, 3, "Ann to Everyone"},
      {"no sender name", person("", ""), {{"me@x", kMePerson}}, 3, "Unknown sender to me"},
  };
  for (const Case& c : cases) {
    // The sender is passed as an object keyed by address, in the same form as the recipients.
    EXPECT_EQ(KestrunUtilsString::generateFromLabelForEmailWithSender(Json(Json::object{{"s@x", c.sender}}),
                                                                      Json(c.recipients), kFont, 100, c.people),
              c.label)
        << c.what;
  }
}

// The flag wins when it is there: a person named "Me" with the flag false is not the user. The
// name is consulted only when the flag is absent.
TEST_F(PeopleTextTest, TheUserIsTheFlagOrElseTheNameMe) {
  EXPECT_TRUE(KestrunUtilsDictionary::isCurrentUser(Json(Json::object{{"short_display_name", "Me"}})));
  EXPECT_FALSE(KestrunUtilsDictionary::isCurrentUser(
      Json(Json::object{{"short_display_name", "Me"}, {"is_current_user", false}})));
  // The header shows the user's short name and everyone else's full name.
  EXPECT_EQ(KestrunUtilsDictionary::nameForThreadHeader(kMePerson), "Me");
  EXPECT_EQ(KestrunUtilsDictionary::nameForThreadHeader(kAnn), "Ann Lee");
}

// Grouping and separators come from the locale: hi_IN groups by two digits above the first
// thousand, and fr_FR separates with a narrow no-break space, U+202F. INT32_MIN is included
// because its positive value does not fit in an int32_t, so the sign cannot be handled by negating
// in that type.
TEST_F(PeopleTextTest, NumbersTakeTheLocalesDecimalStyle) {
  const struct {
    const char* locale;
    int32_t number;
    const char* text;
  } cases[] = {
      {"en_US", 1234567, "1,234,567"}, {"de_DE", 1234567, "1.234.567"},
      {"en_US", -42, "-42"},           {"en_US", 0, "0"},
      {"en_US", INT32_MIN, "-2,147,483,648"}, {"en_US", INT32_MAX, "2,147,483,647"},
      {"hi_IN", 1234567, "12,34,567"}, {"fr_FR", -1234, "-1\u202f234"},
  };
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so each case runs under its own locale.
    PinnedLocale locale(c.locale);
    EXPECT_EQ(KestrunUtilsString::numberFormattedString(c.number), c.text) << c.locale << " " << c.number;
  }
}

TEST_F(PeopleTextTest, EachUUIDIsNewAndUpperCase) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string uuid = KestrunUtilsString::generateUUID();
    // 32 hex digits and 4 dashes. An ASSERT, since the fixed positions read below need a string of
    // this length.
    ASSERT_EQ(uuid.size(), 36u) << uuid;
    // 8-4-4-4-12 upper-case hex digits, version 4, RFC 4122 variant.
    for (size_t i = 0; i < uuid.size(); ++i) {
      // The dashes follow from the group lengths 8, 4, 4 and 4, each index counting the dashes
      // before it: 8, then 13, 18 and 23.
      if (i == 8 || i == 13 || i == 18 || i == 23)
        EXPECT_EQ(uuid[i], '-') << uuid;
      else
        EXPECT_NE(std::string("0123456789ABCDEF").find(uuid[i]), std::string::npos) << uuid;
    }
    // Index 14 is the first digit of the third group and holds the version. Index 19 opens the
    // fourth group, where the variant leaves only 8, 9, A or B.
    EXPECT_EQ(uuid[14], '4') << uuid;
    EXPECT_NE(std::string("89AB").find(uuid[19]), std::string::npos) << uuid;
    // insert() reports false for a value already in the set, so any repeat among the 100 fails
    // here.
    EXPECT_TRUE(seen.insert(uuid).second) << uuid;
  }
}

}  // namespace
}  // namespace kestrun_test
