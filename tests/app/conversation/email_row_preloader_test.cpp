// The preloaded rows of a conversation's open e-mails over a real core's store and recording web
// views: which e-mails get one, the page each loads and the heights it pushes, the hand-over of
// the page to a row of the table, the bound on the rows and the cancel. Texts are measured by the
// fixed-advance measurer (the header is 48 high).
#include "app/conversation/email_row_preloader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/conversation/email_body_web_view.h"
#include "app/conversation/email_expanded_view.h"
#include "app/conversation/email_web_view_cache.h"
#include "cell/email_header_fixture.h"
#include "ui/kit/headless/recording_web_view.h"
#include "ui/kit/text_measurer.h"

namespace kestrun_test {
namespace {

using namespace std::chrono_literals;
using kestrun::EmailBodyWebView;
using kestrun::EmailHeightCache;
using kestrun::EmailRowPreloader;
using kestrun::EmailThreadRowView;
using kestrun::EmailWebViewCache;
using kestrun::ThreadRowStateCollapsed;
using kestrun::ThreadRowStateDetailed;
using kestrun::ThreadRowStateExpanded;

// What the rows tell the conversation view controller about heights.
class HeightJournal : public kestrun::EmailThreadRowViewDelegate {
 public:
  void heightUpdateForRowWithEmailID(const std::string& emailID) override { journal.push_back(emailID); }
  void replyFromEmail(const kestrun::Email& /*email*/) override {}
  void replyAllFromEmail(const kestrun::Email& /*email*/) override {}
  void forwardFromEmail(const kestrun::Email& /*email*/) override {}

  std::vector<std::string> journal;
};

class EmailRowPreloaderTest : public EmailHeaderTest {
 protected:
  // The table's column; a row's face is 16 narrower and its page 48 narrower than the face.
  static constexpr double kWidth = 632;
  static constexpr double kPageWidth = kWidth - 16 - 48;

  EmailRowPreloaderTest() {
    kui::TextMeasurer::setCurrent(nullptr);
    EmailWebViewCache::purgeWebViewCache();
    preloader_.setDelegate(delegate_);
  }
  ~EmailRowPreloaderTest() override {
    preloader_.cancel();
    EmailWebViewCache::purgeWebViewCache();
  }

  // An e-mail of conversation "I" from Anna to Bob.
  static kestrun::Email email(const std::string& emailID, bool isHTML = true) {
    Email row = message(emailID, "I", kCreatedAt);
    row.set_MFROMID("anna");
    row.set_CONVERSATION(isHTML ? "<p>Hello</p>" : "Hello");
    row.set_CONVERSATIONISHTML(isHTML);
    store_rows({}, {row});
    change_store([&](DBContext& context) { context.addToRecipient("bob", emailID); });
    std::optional<kestrun::Email> stored = kestrun::Api::emailWithID(emailID);
    EXPECT_TRUE(stored.has_value()) << emailID;
    return *stored;
  }

  static std::shared_ptr<EmailBodyWebView> pageOf(const std::string& emailID) {
    return EmailWebViewCache::cachedWebViewForEmail(emailID);
  }
  static kui::RecordingWebView& engine(const EmailBodyWebView& page) {
    return dynamic_cast<kui::RecordingWebView&>(page.webView());
  }
  // The page loads and reports its height, as the body script does.
  void push(const EmailBodyWebView& page, double height) {
    if (engine(page).isLoading()) engine(page).finishLoad();
    engine(page).postMessage("kestrun", "kestrun", jsonette::Json::object{{"height", height}});
    engine(page).postMessage("kestrun", "kestrun", jsonette::Json("kestrun://update_height"));
    loop_->advance(100ms);
  }

  std::shared_ptr<HeightJournal> delegate_ = std::make_shared<HeightJournal>();
  EmailRowPreloader preloader_;
};

// Only open HTML e-mails without a page, in a pane with a width, get a row.
TEST_F(EmailRowPreloaderTest, OnlyOpenHTMLEmailsWithoutAPageArePreloaded) {
  auto kept = std::make_shared<EmailBodyWebView>();
  EmailWebViewCache::saveWebView(kept, "K");
  struct Case {
    const char* name;
    kestrun::Email email;
    kestrun::ThreadRowState state;
    double width;
    bool preloaded;
  };
  const Case cases[] = {
      {"expanded", email("E"), ThreadRowStateExpanded, kWidth, true},
      {"detailed", email("D"), ThreadRowStateDetailed, kWidth, true},
      {"collapsed", email("C"), ThreadRowStateCollapsed, kWidth, false},
      {"plain text", email("P", false), ThreadRowStateExpanded, kWidth, false},
      {"no width yet", email("W"), ThreadRowStateExpanded, 0, false},
      {"a page in the cache", email("K"), ThreadRowStateExpanded, kWidth, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string emailID = c.email.emailID();
    std::shared_ptr<EmailThreadRowView> row = preloader_.preload(c.email, c.state, 2, c.width);
    EXPECT_EQ(row != nullptr, c.preloaded);
    if (!c.preloaded) {
      EXPECT_EQ(pageOf(emailID) != nullptr, emailID == "K");
      continue;
    }
    // The e-mail's page, in the cache and loading at the width its row of the table will give it.
    std::shared_ptr<EmailBodyWebView> page = pageOf(emailID);
    ASSERT_TRUE(page);
    EXPECT_EQ(page, row->expandedView()->bodyWebView());
    EXPECT_EQ(engine(*page).loads().size(), 1u);
    EXPECT_EQ(page->frame().width(), kPageWidth);
    EXPECT_EQ(row->state(), c.state);
  }
  EXPECT_EQ(pageOf("K"), kept) << "a kept page is not replaced";
}

// The row follows the heights its page pushes and tells the controller, as a row of the table
// would; once a row of the table shows the e-mail, it takes the page as it is, and the page's
// heights go to that row.
TEST_F(EmailRowPreloaderTest, HeightsReachTheControllerUntilATableRowTakesThePage) {
  const kestrun::Email open = email("E");
  std::shared_ptr<EmailThreadRowView> preloaded = preloader_.preload(open, ThreadRowStateExpanded, 2, kWidth);
  ASSERT_TRUE(preloaded);
  std::shared_ptr<EmailBodyWebView> page = pageOf("E");
  delegate_->journal.clear();
  push(*page, 300);
  EXPECT_EQ(page->frame().height(), 325);
  EXPECT_EQ(EmailHeightCache::heightForEmailID("E"), 48 + 16 + 325 + 24);
  EXPECT_EQ(delegate_->journal, std::vector<std::string>{"E"});
  preloader_.setWidth(kWidth - 100);
  EXPECT_EQ(page->frame().width(), kPageWidth - 100) << "the column's new width";

  // A row of the table binds the e-mail: same page, not loaded again, same height.
  std::shared_ptr<EmailThreadRowView> tableRow = EmailThreadRowView::create();
  auto tableDelegate = std::make_shared<HeightJournal>();
  tableRow->setDelegate(tableDelegate);
  tableRow->setFrame({0, 0, kWidth, 100});
  tableRow->displayEmail(open, ThreadRowStateExpanded, 2);
  EXPECT_EQ(tableRow->expandedView()->bodyWebView(), page);
  EXPECT_TRUE(tableRow->expandedView()->holdsBodyWebView());
  EXPECT_EQ(engine(*page).loads().size(), 1u);
  EXPECT_EQ(tableRow->expandedView()->frame().height(), 48 + 16 + 325 + 24);
  EXPECT_TRUE(tableDelegate->journal.empty()) << "the height was known";

  delegate_->journal.clear();
  push(*page, 200);
  EXPECT_EQ(tableDelegate->journal, std::vector<std::string>{"E"});
  EXPECT_TRUE(delegate_->journal.empty());
  EXPECT_EQ(page->frame().height(), 225);

  // The table's row keeps its page through a cancel.
  preloader_.cancel();
  EXPECT_TRUE(tableRow->expandedView()->holdsBodyWebView());
  EXPECT_EQ(pageOf("E"), page);
}

// A cancel stops every page still loading in a preloaded row, which leaves the cache (a display
// loads it anew); a page that loaded stays in the cache but tells nobody of its heights.
TEST_F(EmailRowPreloaderTest, CancelStopsLoadingPagesAndSilencesLoadedOnes) {
  ASSERT_TRUE(preloader_.preload(email("L"), ThreadRowStateExpanded, 2, kWidth));
  ASSERT_TRUE(preloader_.preload(email("F"), ThreadRowStateExpanded, 2, kWidth));
  std::shared_ptr<EmailBodyWebView> loading = pageOf("L");
  std::shared_ptr<EmailBodyWebView> finished = pageOf("F");
  push(*finished, 300);
  ASSERT_TRUE(engine(*loading).isLoading());

  preloader_.cancel();
  EXPECT_FALSE(engine(*loading).isLoading());
  EXPECT_EQ(pageOf("L"), nullptr);
  EXPECT_EQ(pageOf("F"), finished);
  EXPECT_EQ(finished->superview(), nullptr);
  delegate_->journal.clear();
  push(*finished, 200);
  EXPECT_TRUE(delegate_->journal.empty());
}

// At most kMaxRows rows hold pages at once; a row whose page a row of the table took makes room.
TEST_F(EmailRowPreloaderTest, RowsHoldingPagesAreBounded) {
  std::vector<kestrun::Email> emails;
  for (size_t i = 0; i <= EmailRowPreloader::kMaxRows; ++i) emails.push_back(email("E" + std::to_string(i)));
  for (size_t i = 0; i < EmailRowPreloader::kMaxRows; ++i) {
    ASSERT_TRUE(preloader_.preload(emails[i], ThreadRowStateExpanded, 2, kWidth)) << i;
  }
  const kestrun::Email& last = emails.back();
  EXPECT_FALSE(preloader_.preload(last, ThreadRowStateExpanded, 2, kWidth));
  EXPECT_EQ(pageOf(last.emailID()), nullptr);

  std::shared_ptr<EmailThreadRowView> tableRow = EmailThreadRowView::create();
  tableRow->setFrame({0, 0, kWidth, 100});
  tableRow->displayEmail(emails.front(), ThreadRowStateExpanded, 2);
  EXPECT_TRUE(preloader_.preload(last, ThreadRowStateExpanded, 2, kWidth));
}

}  // namespace
}  // namespace kestrun_test
