// The record value classes: copies of a name, a draft and a stored contact, with empty text read
// as nothing and setters that mark only what they change.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/bridge/record_values.h"

namespace kestrun_test {
namespace {

using kestrun::Draft;
using kestrun::EmailName;
using libkestrun::internal::VectorClock;

// Checks the value classes that wrap the core's records: how they read empty text, when one draft
// may overwrite another, and which columns a setter marks as changed. This helper builds the draft
// most tests start from, with a fixed subject, sender and two recipients, so that only the id and
// version differ between cases. The tests wrap such a record, act through the wrapper and look at
// the result through getWrappedRef.
libkestrun::internal::Draft draftRecord(const std::string& id, VectorClock::Entries version) {
  libkestrun::internal::Draft record;
  record.set_draft_id(id);
  record.set_user_id("U");
  record.set_version(VectorClock(std::move(version)));
  record.set_subject("Plans");
  record.set_from(libkestrun::internal::EmailName("Me", "me@home.example"));
  record.set_to({libkestrun::internal::EmailName("Bob", "bob@x.example"),
                 libkestrun::internal::EmailName("", "cy@x.example")});
  // The setters above mark their columns as changed; clearing the marks lets a test see only the
  // changes it makes itself.
  record.row.changed_flags = {};
  return record;
}

TEST(EmailNameTest, EmptyTextIsNothingAndTheDisplayNameFallsBackToTheAddress) {
  const EmailName bare(libkestrun::internal::EmailName("", "cy@x.example"));
  EXPECT_EQ(bare.name(), std::nullopt);
  EXPECT_EQ(bare.address(), std::optional<std::string>("cy@x.example"));
  EXPECT_EQ(bare.displayName(), std::optional<std::string>("cy@x.example"));

  // A missing address becomes nothing when read through the wrapper but is an empty string in the
  // wrapped record, as the checks below show.
  const EmailName named = EmailName::initWithName("Cy", std::nullopt);
  EXPECT_EQ(named.displayName(), std::optional<std::string>("Cy"));
  EXPECT_EQ(named.address(), std::nullopt);
  EXPECT_EQ(named.getWrappedRef().address, "");
  EXPECT_EQ(EmailName::initWithName(std::nullopt, std::nullopt).displayName(), std::nullopt);
}

TEST(DraftTest, OverwritingFollowsTheIdAndTheVersions) {
  // The stored versions below are compared with desk 2, phone 1. With the same id, this draft
  // overwrites unless the stored version has counters at least as high for both devices.
  const Draft mine(draftRecord("d1", {{"desk", 2}, {"phone", 1}}));
  struct Case {
    const char* what;
    std::optional<Draft> other;
    bool overwrites;
  };
  // Worked through: desk 3, phone 1 covers this draft, so it must not overwrite. Desk 1, phone 2
  // is ahead on phone but behind on desk, so neither covers the other and overwriting is allowed.
  // An equal version does not overwrite.
  const Case cases[] = {
      {"nothing stored", std::nullopt, true},
      {"another draft id", Draft(draftRecord("d2", {{"desk", 1}})), false},
      {"stored is newer", Draft(draftRecord("d1", {{"desk", 3}, {"phone", 1}})), false},
      {"stored has an extra device", Draft(draftRecord("d1", {{"desk", 2}, {"phone", 1}, {"web", 1}})), false},
      {"same version", Draft(draftRecord("d1", {{"desk", 2}, {"phone", 1}})), false},
      {"stored is older", Draft(draftRecord("d1", {{"desk", 1}, {"phone", 1}})), true},
      {"concurrent", Draft(draftRecord("d1", {{"desk", 1}, {"phone", 2}})), true},
  };
  for (const Case& c : cases) {
    // A null pointer stands for nothing stored, hence the optional in the table.
    EXPECT_EQ(mine.shouldOverwriteWithDraft(c.other ? &*c.other : nullptr), c.overwrites) << c.what;
  }
  // Concurrent edits overwrite each other both ways.
  const Draft theirs(draftRecord("d1", {{"desk", 1}, {"phone", 2}}));
  EXPECT_TRUE(theirs.shouldOverwriteWithDraft(&mine));
}

TEST(DraftTest, SettersMarkAndReportOnlyWhatChanges) {
  libkestrun::internal::Draft record = draftRecord("d1", {{"desk", 1}});
  int calls = 0;
  // Set before the record is wrapped, so the draft's copy carries the callback along and counts
  // into this local variable.
  record.row.change_callback = [&calls] { ++calls; };
  Draft draft(record);

  // The record already holds "Plans", so setting it again neither calls back nor marks the column.
  draft.setSubject("Plans");
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(draft.getWrappedRef().is_changed_subject());

  // Nothing is stored as empty text, which differs from "Plans" and so counts as one change.
  draft.setSubject(std::nullopt);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(draft.getWrappedRef().is_changed_subject());
  EXPECT_EQ(draft.subject(), std::nullopt);
  EXPECT_EQ(draft.getWrappedRef().get_subject(), "");

  // Only the first of the two calls changes the value, taking the count from 1 to 2.
  draft.setIsFullBody(true);
  draft.setIsFullBody(true);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(draft.isFullBody());
}

TEST(DraftTest, RecipientsAreCopiesInTheColumnsOrder) {
  Draft draft(draftRecord("d1", {{"desk", 1}}));
  std::vector<EmailName> to = draft.to();
  ASSERT_EQ(to.size(), 2u);
  EXPECT_EQ(to[0].name(), std::optional<std::string>("Bob"));
  EXPECT_EQ(to[1].address(), std::optional<std::string>("cy@x.example"));

  // Changing the copy leaves the draft as it was; setting it replaces the column, in order.
  to.erase(to.begin());
  // The getter hands out a new vector, so erasing Bob from the earlier one leaves both recipients
  // in the draft.
  EXPECT_EQ(draft.to().size(), 2u);
  to.push_back(EmailName::initWithName("Dee", "dee@x.example"));
  // The list is now cy followed by Dee, and only the cc column may be marked; the to column was
  // read but never set.
  draft.setCc(to);
  ASSERT_EQ(draft.cc().size(), 2u);
  EXPECT_EQ(draft.cc()[0].address(), std::optional<std::string>("cy@x.example"));
  EXPECT_EQ(draft.cc()[1].displayName(), std::optional<std::string>("Dee"));
  EXPECT_TRUE(draft.getWrappedRef().is_changed_cc());
  EXPECT_FALSE(draft.getWrappedRef().is_changed_to());
}

TEST(DraftTest, EmptinessIgnoresThePlainContent) {
  libkestrun::internal::Draft record;
  record.set_plain_content("only plain text");
  Draft draft(record);
  EXPECT_TRUE(draft.isEmpty());

  struct Case {
    const char* what;
    void (*fill)(Draft&);
  };
  const Case filled[] = {
      {"subject", [](Draft& d) { d.setSubject("Hi"); }},
      {"content", [](Draft& d) { d.setContent("<p>Hi</p>"); }},
      {"to", [](Draft& d) { d.setTo({EmailName::initWithName("", "a@x.example")}); }},
      {"cc", [](Draft& d) { d.setCc({EmailName::initWithName("", "a@x.example")}); }},
      {"bcc", [](Draft& d) { d.setBcc({EmailName::initWithName("", "a@x.example")}); }},
  };
  // Each case fills one field of a copy of the empty draft, so every field must be enough by
  // itself. A recipient with an address but no name counts.
  for (const Case& c : filled) {
    Draft copy = draft;
    c.fill(copy);
    EXPECT_FALSE(copy.isEmpty()) << c.what;
  }
}

TEST(LocalContactGenTest, EmptyColumnsAreNothing) {
  libkestrun::internal::LocalContact record;
  record.set_EMAILADDRESS("ann@x.example");
  record.set_SCORE(12);
  const kestrun::LocalContactGen contact(record);
  EXPECT_EQ(contact.emailAddress(), std::optional<std::string>("ann@x.example"));
  EXPECT_EQ(contact.name(), std::nullopt);
  // Unlike the display name of an EmailName, this one does not fall back to the address.
  EXPECT_EQ(contact.fullDisplayName(), std::nullopt);
  EXPECT_EQ(contact.score(), 12);
}

}  // namespace
}  // namespace kestrun_test
