// The shared-reference value classes read their core object on every call and pass its text on as
// it is, apart from the rule texts that stand for nothing when empty.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/bridge/shared_values.h"
#include "values_fixture.h"

namespace kestrun_test {
namespace {

using kestrun::AutoSwipe;
using kestrun::Contact;

TEST_F(ValuesTest, ContactTextIsTheCoresAndTheNameAndAddressJoinOnlyWhenTheyDiffer) {
  const Contact bare(contact("", "ann@x.example"));
  // The empty name is passed on as it is; only the display forms fall back to the address.
  EXPECT_EQ(bare.name(), "");
  EXPECT_EQ(bare.fullDisplayName(), "ann@x.example");
  EXPECT_EQ(bare.formattedNameAndEmail(), "ann@x.example");

  // The test keeps its own pointer to the core object, so it can change that object after the
  // contact has wrapped it.
  auto core = contact("Ann Lee", "ann@x.example");
  const Contact named(core);
  EXPECT_EQ(named.formattedNameAndEmail(), "Ann Lee <ann@x.example>");
  // Read on every call: a later change of the core object shows.
  core->setFullDisplayName("ann@x.example");
  // Name and address are now equal, so the address stands alone instead of appearing twice.
  EXPECT_EQ(named.formattedNameAndEmail(), "ann@x.example");
}

TEST_F(ValuesTest, TheShortenedRepresentationNamesTheUserMe) {
  // The contact's own name, Maya, reaches neither name field, because the entry is marked as the
  // current user's. The result is keyed by the address.
  const std::optional<Json> user =
      Contact(contact("Maya", "me@home.example")).generateShortenedFromRepresentationWithDate(2.5);
  ASSERT_TRUE(user);
  const Json& entry = (*user)["me@home.example"];
  EXPECT_EQ(entry["short_display_name"].string_value(), "Me");
  EXPECT_EQ(entry["full_display_name"].string_value(), "Note to self");
  EXPECT_TRUE(entry["is_current_user"].bool_value());
  // The date goes in as seconds and comes out as milliseconds: 2.5 becomes 2500.
  EXPECT_EQ(entry["sent_at"].number_value(), 2500);

  // A date of 0 counts as no date, so sent_at is null rather than 0. Another person's short name
  // is the first word of the full one.
  const std::optional<Json> other =
      Contact(contact("Bob Stone", "bob@x.example")).generateShortenedFromRepresentationWithDate(0);
  ASSERT_TRUE(other);
  EXPECT_EQ((*other)["bob@x.example"]["short_display_name"].string_value(), "Bob");
  EXPECT_FALSE((*other)["bob@x.example"]["is_current_user"].bool_value());
  EXPECT_TRUE((*other)["bob@x.example"]["sent_at"].is_null());
}

TEST_F(ValuesTest, RuleTextsStandForNothingWhenEmptyAndTheToolTipIsOneLine) {
  auto core = std::make_shared<KSAutoSwipe>(nullptr);
  // The rule wraps the core object before any text is set, so the same rule shows both the empty
  // and the filled state.
  const AutoSwipe rule(core);
  EXPECT_EQ(rule.shortIdentifierString(), std::nullopt);
  EXPECT_EQ(rule.deferralData(), std::nullopt);

  core->setField(libkestrun::AutoSwipeField{31});
  core->setItemState(libkestrun::ItemState::Archive);
  core->setValue("ann@x.example");
  core->setAuxiliaryInfo("Ann\nLee");
  // The identifier is the auxiliary info rather than the value, with its line break kept.
  EXPECT_EQ(rule.shortIdentifierString(), std::optional<std::string>("Ann\nLee"));
  const std::optional<std::string> twoLines = rule.formattedToolTipString();
  ASSERT_TRUE(twoLines);
  // Without a line break in the formatted text, the comparison below would hold even if the tool
  // tip replaced nothing.
  ASSERT_NE(twoLines->find('\n'), std::string::npos);
  std::string oneLine = *twoLines;
  // Each line break becomes one space, so "Ann\nLee" turns into "Ann Lee", which the last check
  // looks for.
  for (char& c : oneLine) {
    if (c == '\n') c = ' ';
  }
  EXPECT_EQ(rule.toolTipString(), std::optional<std::string>(oneLine));
  EXPECT_NE(oneLine.find("Ann Lee"), std::string::npos);
}

TEST_F(ValuesTest, AccountsGiveTheirTextAsItIs) {
  auto account = std::make_shared<KSEmailAccount>();
  account->accountID = "A";
  account->emailAddress = "me@home.example";
  const kestrun::EmailAccount value(account);
  // The missing name stays an empty string on the account itself but is absent in the name
  // representation, whose display name then falls back to the address.
  EXPECT_EQ(value.emailName(), "");
  EXPECT_EQ(value.emailNameRepresentation().name(), std::nullopt);
  EXPECT_EQ(value.emailNameRepresentation().displayName(), std::optional<std::string>("me@home.example"));
}

}  // namespace
}  // namespace kestrun_test
