// The subject row and its banner over a real core whose store is filled directly (the bridge's
// items, rules and texts as the application reads them), with fixed text metrics: the row's
// height, its layout, what the banner says and in which colour, and where its clicks go.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api_store_rows.h"
#include "app/bridge/lib_kestrun.h"
#include "app/controls/palette.h"
#include "app/conversation/email_subject_row_view.h"
#include "app/conversation/thread_banner_view.h"
#include "bridge_fixture.h"
#include "core_fixture.h"
#include "ui/kit/event.h"
#include "ui/kit/text_measurer.h"

namespace kestrun_test {
namespace {

using kestrun::EmailSubjectRowView;
using kestrun::PellavineColor;
using kestrun::ThreadBannerView;
using libkestrun::AutoSwipeRuleState;

class RecordingBannerDelegate : public kestrun::ThreadBannerViewDelegate {
 public:
  void bannerClickedForAutoSwipeWithID(const std::string& autoSwipeID) override { clicked.push_back(autoSwipeID); }
  std::vector<std::string> clicked;
};

struct Row {
  std::string id;
  ItemState state;
  AutoSwipeRuleState autoSwipeState = AutoSwipeRuleState::None;
  ItemState autoSwipeItemState = ItemState::None;
  std::string rule;
  std::string subject = "Plans";
};

class SubjectRowTest : public BridgeTest {
 protected:
  SubjectRowTest() {
    kui::TextMeasurer::setCurrent(nullptr);
    libkestrun::Config config = testCoreConfig(dir_.path());
    config.in_memory_database = false;
    auto fail = [](auto&&...) { return libkestrun::HttpResponse{}; };
    auto core = std::make_unique<libkestrun::Api>(std::move(config), libkestrun::Overrides{}, fail, fail);
    kestrun::Api::setApi(core);
    ThreadBannerView::setSharedDelegate(delegate_);
    ThreadBannerView::setHelpAddress("https://help.example/banner");

    // The user's rule archives; another user's rule trashes.
    change_store([](DBContext& context) {
      libkestrun::internal::AutoSwipe archives;
      archives.set_AUTOSWIPEID("R-archive");
      archives.set_STATE(AutoSwipeRuleState::Active);
      archives.set_ITEMSTATE(ItemState::Archive);
      archives.set_FIELD(libkestrun::AutoSwipeField::Sender);
      archives.set_VALUE("anna@x.example");
      context.insertAutoSwipe(archives);
      libkestrun::internal::AutoSwipe theirs;
      theirs.set_AUTOSWIPEID("R-theirs");
      theirs.set_STATE(AutoSwipeRuleState::SwipedByOtherUser);
      theirs.set_ITEMSTATE(ItemState::Trash);
      theirs.set_FIELD(libkestrun::AutoSwipeField::Sender);
      theirs.set_VALUE("bob@x.example");
      context.insertAutoSwipe(theirs);
    });
    const Row rows[] = {
        {"ruled", ItemState::Archive, AutoSwipeRuleState::Active, ItemState::Archive, "R-archive"},
        {"ruled-moved", ItemState::Inbox, AutoSwipeRuleState::Active, ItemState::Archive, "R-archive"},
        {"ruled-deferred", ItemState::Later, AutoSwipeRuleState::Active, ItemState::Archive, "R-archive"},
        {"theirs", ItemState::Trash, AutoSwipeRuleState::SwipedByOtherUser, ItemState::Trash, "R-theirs"},
        {"deferred", ItemState::Later, AutoSwipeRuleState::None, ItemState::None, ""},
        {"listed", ItemState::List, AutoSwipeRuleState::None, ItemState::None, ""},
        {"plain", ItemState::Inbox, AutoSwipeRuleState::None, ItemState::None, ""},
        {"no-subject", ItemState::Inbox, AutoSwipeRuleState::None, ItemState::None, "", ""},
    };
    std::vector<Item> items;
    for (const Row& row : rows) {
      Item item = conversation(row.id, row.state, 100);
      item.set_SUBJECT(row.subject);
      item.set_THREADSENDERS(R"({"anna@x.example":{"full_display_name":"Anna","short_display_name":"Anna",)"
                             R"("email_address":"anna@x.example"}})");
      item.set_AUTOSWIPESTATE(row.autoSwipeState);
      item.set_AUTOSWIPEITEMSTATE(row.autoSwipeItemState);
      item.set_MAUTOSWIPEID(row.rule);
      if (row.state == ItemState::Later) item.set_SNOOZETYPE(libkestrun::SnoozeType::Desktop);
      items.push_back(item);
    }
    store_rows(items);
  }

  ~SubjectRowTest() override {
    ThreadBannerView::setSharedDelegate({});
    ThreadBannerView::setHelpAddress("");
  }

  static kestrun::Item item(const std::string& id) {
    std::optional<kestrun::Item> item = kestrun::Api::itemWithID(id);
    EXPECT_TRUE(item) << id;
    return *item;
  }

  static void click(ThreadBannerView& banner) {
    banner.mouseDown(kui::Event::mouse(kui::EventType::kLeftMouseDown, {5, 5}));
  }

  std::shared_ptr<RecordingBannerDelegate> delegate_ = std::make_shared<RecordingBannerDelegate>();
};

TEST_F(SubjectRowTest, BannerSaysWhyTheConversationIsWhereItIs) {
  struct Case {
    const char* id;
    std::optional<std::string> text;
    kui::Color color;
    std::optional<std::string> rule;
    int32_t ruleState;
  };
  const kui::Color none = PellavineColor::kestrunDarkestGrayColor();
  const Case cases[] = {
      {"ruled", "Automatically archived", PellavineColor::kestrunGreenColor(), "R-archive", 21},
      {"theirs", "Auto-swiped by another user", PellavineColor::kestrunRedColor(), "R-theirs", 23},
      // Moved since the rule ran: no rule text, and a deferral text when it is deferred.
      {"ruled-moved", std::nullopt, none, std::nullopt, 0},
      {"ruled-deferred", "Deferred to Desktop", PellavineColor::kestrunDarkYellowColor(), std::nullopt, 0},
      {"deferred", "Deferred to Desktop", PellavineColor::kestrunDarkYellowColor(), std::nullopt, 0},
      {"listed", item("listed").deferralSubtext(), PellavineColor::kestrunManillaColor(), std::nullopt, 0},
      {"plain", std::nullopt, none, std::nullopt, 0},
  };
  // One banner reused down the table, as a row view is.
  auto banner = std::make_shared<ThreadBannerView>();
  banner->installConstraints();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.id);
    const kestrun::Item shown = item(test.id);
    EXPECT_EQ(ThreadBannerView::bannerStringForItem(shown), test.text);
    banner->fillSelfForItem(shown);
    EXPECT_EQ(banner->label()->stringValue(), test.text.value_or(""));
    EXPECT_EQ(banner->collapsed(), !test.text);
    if (test.text) {
      EXPECT_EQ(banner->label()->textColor(), test.color);
    }
    EXPECT_EQ(banner->autoSwipeID(), test.rule);
    EXPECT_EQ(static_cast<int32_t>(banner->autoSwipeState()), test.ruleState);
  }
}

TEST_F(SubjectRowTest, BannerClicksOpenTheRuleOrTheHelpPage) {
  // A row made before the shell registers its delegate still reaches it.
  ThreadBannerView::setSharedDelegate({});
  EmailSubjectRowView row;
  ThreadBannerView& banner = *row.banner();
  ThreadBannerView::setSharedDelegate(delegate_);
  EXPECT_EQ(banner.delegate(), nullptr) << "none of its own: the process-wide one at the click";

  row.updateItem(item("ruled"));
  click(banner);
  EXPECT_EQ(delegate_->clicked, std::vector<std::string>{"R-archive"});
  EXPECT_TRUE(services_->journal().empty());

  row.updateItem(item("theirs"));
  click(banner);
  EXPECT_EQ(services_->journal(), std::vector<std::string>{"openURL https://help.example/banner"});
  ThreadBannerView::setHelpAddress("");
  click(banner);
  EXPECT_EQ(services_->journal().size(), 1u) << "no address, nothing opens";

  // Reused for conversations without a rule: clicks do nothing.
  for (const char* id : {"deferred", "plain"}) {
    row.updateItem(item(id));
    click(banner);
  }
  EXPECT_EQ(delegate_->clicked.size(), 1u);
  EXPECT_EQ(services_->journal().size(), 1u);
}

// One line each at 400 points: the subject in h1 (35), the participants in h3 (17.5) and the
// banner in p (16.25).
TEST_F(SubjectRowTest, HeightGrowsByTheBannersWrappedText) {
  EXPECT_EQ(EmailSubjectRowView::cellHeightForItem(item("plain"), 400), 35 + 16 + 5 + 17.5 + 16);
  EXPECT_EQ(EmailSubjectRowView::cellHeightForItem(item("ruled"), 400), 35 + 16 + 5 + 17.5 + 16 + 16.25);
  // "Automatically archived" is 143 points wide in p: two lines at 120.
  EXPECT_EQ(EmailSubjectRowView::cellHeightForItem(item("ruled"), 120), 35 + 16 + 5 + 17.5 + 16 + 32.5);
}

TEST_F(SubjectRowTest, RowLaysOutBannerSubjectAndParticipants) {
  auto row = std::make_shared<EmailSubjectRowView>(kui::Rect(0, 0, 400, 150));
  EXPECT_TRUE(row->isFlipped());
  row->updateItem(item("ruled"));
  row->layoutSubtreeIfNeeded();
  // A label is as high as its text rounded up to whole points: 17 for one line of p.
  EXPECT_EQ(row->banner()->frame(), kui::Rect(0, 8, 384, 17));
  EXPECT_EQ(row->banner()->label()->frame(), kui::Rect(0, 0, 384, 17));
  EXPECT_EQ(row->subjectLabel()->frame(), kui::Rect(0, 33, 384, 35));
  EXPECT_EQ(row->participantsLabel()->frame(), kui::Rect(0, 73, 384, 20));
  EXPECT_EQ(row->subjectLabel()->stringValue(), "Plans");
  EXPECT_EQ(row->participantsLabel()->stringValue(), item("ruled").allThreadParticipantsString());
  EXPECT_EQ(row->participantsLabel()->stringValue(), "Anna");

  // Without a banner text the banner takes no room.
  row->updateItem(item("plain"));
  row->layoutSubtreeIfNeeded();
  EXPECT_EQ(row->banner()->frame().height(), 0);
  EXPECT_EQ(row->subjectLabel()->frame(), kui::Rect(0, 16, 384, 35));

  // Hiding the labels keeps the banner.
  row->updateItem(item("ruled"));
  row->setEmailSubjectRowViewHidden(true);
  EXPECT_TRUE(row->subjectLabel()->isHidden());
  EXPECT_TRUE(row->participantsLabel()->isHidden());
  EXPECT_FALSE(row->banner()->isHidden());
  EXPECT_EQ(row->banner()->label()->stringValue(), "Automatically archived");
  row->updateItem(item("plain"));
  EXPECT_FALSE(row->subjectLabel()->isHidden()) << "a new item shows them again";
}

// A conversation without a subject hides both labels and leaves the banner as it was; its row keeps
// the height of a subject line.
TEST_F(SubjectRowTest, AConversationWithoutASubjectHidesTheLabels) {
  auto row = std::make_shared<EmailSubjectRowView>(kui::Rect(0, 0, 400, 150));
  row->updateItem(item("ruled"));
  row->updateItem(item("no-subject"));
  EXPECT_TRUE(row->subjectLabel()->isHidden());
  EXPECT_TRUE(row->participantsLabel()->isHidden());
  EXPECT_FALSE(row->banner()->isHidden());
  EXPECT_EQ(row->banner()->label()->stringValue(), "Automatically archived") << "the banner keeps its text";
  EXPECT_EQ(EmailSubjectRowView::cellHeightForItem(item("no-subject"), 400),
            EmailSubjectRowView::cellHeightForItem(item("plain"), 400));
  row->updateItem(item("plain"));
  EXPECT_FALSE(row->subjectLabel()->isHidden());
  EXPECT_FALSE(row->participantsLabel()->isHidden());
  EXPECT_EQ(row->subjectLabel()->stringValue(), "Plans");
}

}  // namespace
}  // namespace kestrun_test
