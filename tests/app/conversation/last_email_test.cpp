// The conversation shown over a real core without a server, its store filled directly: the
// conversation's live query orders its e-mails by time, then id, and e-mails keep arriving while
// the conversation is shown.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

#include "api_store_rows.h"
#include "app/bridge/lib_kestrun.h"
#include "app/conversation/email_subject_row_view.h"
#include "app/conversation/email_thread_view_controller.h"
#include "bridge_fixture.h"
#include "core/model/ks_email.h"
#include "core_fixture.h"

namespace kestrun_test {
namespace {

class LastEmailTest : public BridgeTest {
 protected:
  LastEmailTest() {
    libkestrun::Config config = testCoreConfig(dir_.path());
    // On disk in the test's folder: an in-memory database of the same name is shared by every core
    // of the process.
    config.in_memory_database = false;
    auto fail = [](auto&&...) { return libkestrun::HttpResponse{}; };
    auto core = std::make_unique<libkestrun::Api>(std::move(config), libkestrun::Overrides{}, fail, fail);
    kestrun::Api::setApi(core);
  }
  ~LastEmailTest() override { kestrun::EmailThreadViewController::reset(); }

  static std::optional<std::string> lastEmailID() {
    const std::optional<kestrun::Email> last = kestrun::EmailThreadViewController::instance()->lastEmail();
    return last ? std::optional<std::string>(last->emailID()) : std::nullopt;
  }
};

TEST_F(LastEmailTest, IsTheLatestEmailReadAnewOnEachCall) {
  // Written newest first, so the store's own order would end with the older one.
  store_rows({conversation("I", ItemState::Inbox, 300)},
             {message("newer", "I", 200'000), message("older", "I", 100'000)});
  auto thread = kestrun::EmailThreadViewController::instance();
  thread->displayItem(kestrun::Api::itemWithID("I"), 0);
  EXPECT_EQ(lastEmailID(), "newer");

  // Two e-mails of one time arrive while the conversation is shown, committed as the server's
  // would be; the greater id is the last.
  change_store([](DBContext& context) {
    for (const char* id : {"later-b", "later-a"}) {
      auto email = std::static_pointer_cast<KSEmail>(context.createObject("KSEMAIL", id));
      email->set_EMAILID(id);
      email->set_ACCOUNTID("A");
      email->set_PARENTITEMID("I");
      email->set_CREATEDAT(300'000);
    }
  });
  run_on(BridgeProbe::core(), [] {});
  ASSERT_TRUE(drain_until([] { return lastEmailID() == "later-b"; })) << "the query's batch";

  thread->displayItem(kestrun::Api::itemWithID("gone"), 0);
  EXPECT_EQ(lastEmailID(), std::nullopt) << "nothing on display";
}

// The table shows the subject row over the e-mails, oldest first, whatever order the store keeps.
TEST_F(LastEmailTest, RowsShowTheSubjectOverTheEmailsOldestFirst) {
  store_rows({conversation("I", ItemState::Inbox, 300)},
             {message("second", "I", 200'000), message("first", "I", 100'000), message("third", "I", 300'000)});
  auto thread = kestrun::EmailThreadViewController::instance();
  thread->view()->setFrame(kui::Rect(0, 0, 688, 500));
  thread->displayItem(kestrun::Api::itemWithID("I"), 0);
  EXPECT_TRUE(thread->tableView()->isHidden()) << "until the first result";
  ASSERT_TRUE(drain_until([&] { return !thread->tableView()->isHidden(); }));
  ASSERT_EQ(thread->tableView()->numberOfRows(), 4);
  auto subject =
      std::dynamic_pointer_cast<kestrun::EmailSubjectRowView>(thread->tableView()->viewAtRow(0, true));
  ASSERT_TRUE(subject);
  EXPECT_EQ(subject->subjectLabel()->stringValue(), "Subject of I");
  EXPECT_EQ(thread->threadSubject(), "Subject of I");
  for (const auto& [row, id] : {std::pair<uint64_t, const char*>{1, "first"}, {2, "second"}, {3, "third"}}) {
    EXPECT_EQ(thread->emailIDForRowIndex(row), id) << row;
    EXPECT_EQ(thread->emailIdxWithID(id), static_cast<int64_t>(row) - 1) << id;
  }
  EXPECT_EQ(thread->emailIDForRowIndex(0), std::nullopt) << "the subject";
  EXPECT_EQ(thread->emailIDForRowIndex(4), std::nullopt) << "past the end";
  EXPECT_EQ(thread->emailIdxWithID("nope"), -1);

  thread->displayItem(std::nullopt, 0);
  EXPECT_EQ(thread->tableView()->numberOfRows(), 0);
  EXPECT_TRUE(thread->view()->isHidden());
  EXPECT_EQ(thread->threadSubject(), std::nullopt);
}

}  // namespace
}  // namespace kestrun_test
