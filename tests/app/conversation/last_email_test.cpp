// The conversation shown over a real core without a server, its store filled directly: the store
// hands a conversation's e-mails back in no set order, and e-mails keep arriving while the
// conversation is shown.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

#include "api_store_rows.h"
#include "app/bridge/lib_kestrun.h"
#include "app/conversation/conversation_pane_view.h"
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
  EXPECT_EQ(lastEmailID(), "later-b");

  thread->displayItem(kestrun::Api::itemWithID("gone"), 0);
  EXPECT_EQ(lastEmailID(), std::nullopt) << "nothing on display";
}

// The pane shows the subject over the senders, oldest e-mail first, across its width.
TEST_F(LastEmailTest, PaneShowsTheSubjectAndTheSendersOfTheEmails) {
  Email fromAnna = message("second", "I", 200'000);
  fromAnna.set_MFROMID("anna");
  Email fromBob = message("first", "I", 100'000);
  fromBob.set_MFROMID("bob");
  store_rows({conversation("I", ItemState::Inbox, 300)},
             {fromAnna, fromBob, message("unsigned", "I", 300'000)});
  change_store([](DBContext& context) {
    for (const char* name : {"anna", "bob"}) {
      libkestrun::internal::LocalContact row;
      row.set_CONTACTID(name);
      row.set_EMAILADDRESS(std::string(name) + "@x.example");
      row.set_FULLDISPLAYNAME(std::string(name) == "anna" ? "Anna Berg" : "Bob Stone");
      context.insertContact(row);
    }
  });
  auto thread = kestrun::EmailThreadViewController::instance();
  auto pane = std::dynamic_pointer_cast<kestrun::ConversationPaneView>(thread->view());
  ASSERT_TRUE(pane);
  EXPECT_EQ(pane->subjectLabel()->stringValue(), "Conversation") << "nothing on display";

  thread->displayItem(kestrun::Api::itemWithID("I"), 0);
  EXPECT_EQ(pane->subjectLabel()->stringValue(), "Subject of I");
  EXPECT_EQ(pane->sendersLabel()->stringValue(), "Bob Stone\nAnna Berg")
      << "an e-mail without a sender adds none";
  pane->setFrame(kui::Rect(0, 0, 688, 500));
  pane->layoutSubtreeIfNeeded();
  const kui::Rect subject = pane->subjectLabel()->frame();
  EXPECT_EQ(subject.origin, (kui::Point{16, 16}));
  EXPECT_EQ(subject.width(), 656);
  EXPECT_GT(subject.height(), 0);
  EXPECT_EQ(pane->sendersLabel()->frame(),
            (kui::Rect{16, subject.maxY() + 8, 656, 500 - 16 - subject.maxY() - 8}));

  thread->displayItem(std::nullopt, 0);
  EXPECT_EQ(pane->subjectLabel()->stringValue(), "Conversation");
  EXPECT_EQ(pane->sendersLabel()->stringValue(), "");
}

}  // namespace
}  // namespace kestrun_test
