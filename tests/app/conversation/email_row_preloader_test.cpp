// The preloaded rows of a conversation's open e-mails over a real core's store and recording web
// views: which e-mails get one, the page each loads and the heights it pushes, the hand-over of
// the page to a row of the table, the pages loading at once, the spam rules, the bound on the
// rows and the cancel. Texts are measured by the
// fixed-advance measurer (the header is 48 high).
#include "app/conversation/email_row_preloader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/conversation/email_body_web_view.h"
#include "app/conversation/email_expanded_view.h"
#include "app/conversation/email_web_view_cache.h"
#include "cell/email_header_fixture.h"
#include "core/data/consumer_center.h"
#include "core/model/ks_item.h"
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
  void push(const EmailBodyWebView& page, double height) const {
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

// A row of the table that moves on to another e-mail while its page loads hands the page over: it
// goes on loading off screen, at the row's width, its heights reach the controller, and the
// e-mail's row, bound again, takes it loaded instead of loading it anew. A page that has loaded
// stays with its row, which forgets it.
TEST_F(EmailRowPreloaderTest, ALoadingPageThatARowOfTheTableLetsGoLoadsOnHere) {
  const kestrun::Email first = email("E");
  std::shared_ptr<EmailThreadRowView> tableRow = EmailThreadRowView::create();
  auto tableDelegate = std::make_shared<HeightJournal>();
  tableRow->setDelegate(tableDelegate);
  tableRow->setFrame({0, 0, kWidth, 100});
  tableRow->displayEmail(first, ThreadRowStateExpanded, 2);
  const std::shared_ptr<EmailBodyWebView> page = pageOf("E");
  ASSERT_TRUE(page);
  ASSERT_FALSE(page->hasSettled());

  preloader_.takeOver(*tableRow, 2, kWidth);
  tableRow->displayEmail(email("O"), ThreadRowStateExpanded, 2);
  EXPECT_EQ(pageOf("E"), page);
  EXPECT_TRUE(engine(*page).isLoading()) << "not stopped";
  delegate_->journal.clear();
  tableDelegate->journal.clear();
  push(*page, 300);
  EXPECT_EQ(delegate_->journal, std::vector<std::string>{"E"});
  EXPECT_EQ(EmailHeightCache::heightForEmailID("E"), 48 + 16 + 325 + 24);
  EXPECT_EQ(page->frame().width(), kPageWidth);

  std::shared_ptr<EmailThreadRowView> again = EmailThreadRowView::create();
  again->setFrame({0, 0, kWidth, 100});
  again->displayEmail(first, ThreadRowStateExpanded, 2);
  EXPECT_EQ(again->expandedView()->bodyWebView(), page);
  EXPECT_EQ(engine(*page).loads().size(), 1u) << "not loaded again";

  const std::shared_ptr<EmailBodyWebView> loaded = pageOf("O");
  ASSERT_TRUE(loaded);
  push(*loaded, 200);
  preloader_.takeOver(*tableRow, 2, kWidth);
  tableRow->displayEmail(email("P"), ThreadRowStateExpanded, 2);
  delegate_->journal.clear();
  tableDelegate->journal.clear();
  push(*loaded, 250);
  EXPECT_TRUE(delegate_->journal.empty()) << "a loaded page is not taken over";
  EXPECT_TRUE(tableDelegate->journal.empty());
}

// A hand-over moves only the open page the cache holds for the e-mail, into a free place; else the
// page stops with the table's row and nothing is made in its stead: a page the cache still holds
// loads again at its e-mail's next display.
TEST_F(EmailRowPreloaderTest, AHandOverNeverMakesAPage) {
  struct Case {
    const char* name;
    std::function<void(EmailThreadRowView&, const std::shared_ptr<EmailBodyWebView>&)> before;
  };
  const Case cases[] = {
      {"cache purged", [](auto&, const auto&) { EmailWebViewCache::purgeWebViewCache(); }},
      {"entry removed", [](auto& row, const auto& page) { EmailWebViewCache::removeWebView(page, row.email()->emailID()); }},
      {"no place",
       [this](auto&, const auto&) {
         for (size_t i = 0; i < EmailRowPreloader::kMaxRows; ++i)
           ASSERT_TRUE(preloader_.preload(email("F" + std::to_string(i)), ThreadRowStateExpanded, 2, kWidth));
       }},
      {"collapsed", [](auto& row, const auto&) { row.displayEmail(*row.email(), ThreadRowStateCollapsed, 2); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "E" + std::to_string(++n);
    std::shared_ptr<EmailThreadRowView> tableRow = EmailThreadRowView::create();
    tableRow->setFrame({0, 0, kWidth, 100});
    tableRow->displayEmail(email(id), ThreadRowStateExpanded, 2);
    const std::shared_ptr<EmailBodyWebView> page = pageOf(id);
    ASSERT_TRUE(page);
    c.before(*tableRow, page);
    ASSERT_TRUE(engine(*page).isLoading());

    preloader_.takeOver(*tableRow, 2, kWidth);
    tableRow->displayEmail(email("O" + std::to_string(n)), ThreadRowStateExpanded, 2);
    if (const std::shared_ptr<EmailBodyWebView> kept = pageOf(id)) {
      EXPECT_EQ(kept, page) << "no page for the e-mail let go of";
      EXPECT_TRUE(kept->needsLoad());
    }
    EXPECT_FALSE(engine(*page).isLoading());
    EXPECT_EQ(engine(*page).loads().size(), 1u);
    preloader_.cancel();
    EmailWebViewCache::purgeWebViewCache();
  }
}

// A cancel stops every page still loading in a preloaded row, which stays in the cache to load
// again at its next display; a page that loaded stays in the cache but tells nobody of its heights.
TEST_F(EmailRowPreloaderTest, CancelStopsLoadingPagesAndSilencesLoadedOnes) {
  ASSERT_TRUE(preloader_.preload(email("L"), ThreadRowStateExpanded, 2, kWidth));
  ASSERT_TRUE(preloader_.preload(email("F"), ThreadRowStateExpanded, 2, kWidth));
  std::shared_ptr<EmailBodyWebView> loading = pageOf("L");
  std::shared_ptr<EmailBodyWebView> finished = pageOf("F");
  push(*finished, 300);
  ASSERT_TRUE(engine(*loading).isLoading());

  preloader_.cancel();
  EXPECT_FALSE(engine(*loading).isLoading());
  EXPECT_EQ(pageOf("L"), loading);
  EXPECT_TRUE(loading->needsLoad());
  EXPECT_EQ(pageOf("F"), finished);
  EXPECT_FALSE(finished->needsLoad());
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

// The e-mails handed over load in their order, kMaxLoading at a time: a page that settles, loaded
// or failed, lets the next one start; an e-mail closed meanwhile or already shown by the table is
// passed over, and a cancel drops the e-mails still waiting.
TEST_F(EmailRowPreloaderTest, AtMostSoManyPagesLoadAtOnceInTheOrderGiven) {
  constexpr size_t kAtOnce = EmailRowPreloader::kMaxLoading;
  // As many e-mails as load at once, then: the next, one closed, one the table shows, two more.
  std::vector<std::string> ids;
  for (size_t i = 0; i < kAtOnce + 5; ++i) ids.push_back("E" + std::to_string(i));
  const std::string& closed = ids[kAtOnce + 1];
  const std::string& tables = ids[kAtOnce + 2];
  std::vector<kestrun::Email> emails;
  for (const std::string& id : ids) {
    emails.push_back(email(id));
    EmailHeightCache::setState(ThreadRowStateExpanded, id);
  }
  EmailHeightCache::setState(ThreadRowStateCollapsed, closed);
  auto started = [&] {
    std::vector<std::string> pages;
    for (const std::string& id : ids) {
      if (pageOf(id)) pages.push_back(id);
    }
    return pages;
  };
  auto first = [&](size_t count) { return std::vector<std::string>(ids.begin(), ids.begin() + count); };

  preloader_.start(emails, 2, kWidth);
  EXPECT_EQ(started(), first(kAtOnce));
  preloader_.pump();
  EXPECT_EQ(started(), first(kAtOnce)) << "nothing has settled";
  push(*pageOf(ids[1]), 300);
  preloader_.pump();
  EXPECT_EQ(started(), first(kAtOnce + 1));
  engine(*pageOf(ids[0])).failLoad(kui::Error{"test", 1, {}});
  // The table shows one meanwhile: its page is the table row's, not one more here.
  auto shown = std::make_shared<EmailBodyWebView>();
  EmailWebViewCache::saveWebView(shown, tables);
  preloader_.pump();
  std::vector<std::string> expected = first(kAtOnce + 1);
  expected.push_back(tables);
  expected.push_back(ids[kAtOnce + 3]);
  EXPECT_EQ(started(), expected) << "one closed, one the table's";
  EXPECT_EQ(pageOf(tables), shown);

  preloader_.cancel();
  push(*pageOf(ids[1]), 200);
  preloader_.pump();
  EXPECT_EQ(pageOf(ids.back()), nullptr) << "cancelled";
}

// A preloaded page follows its e-mail's spam state as a shown one does: loaded in spam, nothing
// remote loads from the start; moved into spam while preloaded, it loads again under spam's rules.
TEST_F(EmailRowPreloaderTest, PreloadedPagesKeepTheSpamRules) {
  const std::string remote = "https://images.example.com/logo.png";
  const kestrun::Email inbox = email("E");
  ASSERT_TRUE(preloader_.preload(inbox, ThreadRowStateExpanded, 2, kWidth));
  std::shared_ptr<EmailBodyWebView> page = pageOf("E");
  EXPECT_TRUE(engine(*page).wouldLoadSubresource(remote));

  change_store([](DBContext& context) { context.fetchItem("I")->setState(libkestrun::ItemState::Spam); });
  preloader_.update(inbox);
  EXPECT_EQ(pageOf("E"), page);
  EXPECT_EQ(engine(*page).loads().size(), 2u) << "loaded again";
  EXPECT_FALSE(engine(*page).wouldLoadSubresource(remote));

  ASSERT_TRUE(preloader_.preload(email("S"), ThreadRowStateExpanded, 2, kWidth));
  EXPECT_EQ(engine(*pageOf("S")).loads().size(), 1u);
  EXPECT_FALSE(engine(*pageOf("S")).wouldLoadSubresource(remote));
  EXPECT_FALSE(engine(*pageOf("S")).wouldLoadSubresource("http://images.example.com/logo.png"));
  EXPECT_TRUE(engine(*pageOf("S")).wouldLoadSubresource("data:image/png;base64,AAAA"));
}

// A display that fails on a store read (here the e-mail's item, which its spam state follows, out
// of reach) throws nothing out of the preloads, which run from run loop tasks: the e-mail keeps
// no page that did not load, and its next display loads it.
TEST_F(EmailRowPreloaderTest, AFailedStoreReadLeavesTheEmailToItsNextDisplay) {
  const auto itemsOutOfReach = [](bool out) {
    change_store([out](DBContext& context) {
      context.database().execDML(out ? "ALTER TABLE KSITEM RENAME TO KSITEM_ASIDE;"
                                     : "ALTER TABLE KSITEM_ASIDE RENAME TO KSITEM;");
    });
    // Read anew, not from the objects the reads so far cached.
    KestrunConsumerCenter::withDBContext([](DBContext& context) { context.reset(); });
  };
  const kestrun::Email shown = email("E");
  const kestrun::Email waiting = email("F");
  std::weak_ptr<EmailThreadRowView> shownRow = preloader_.preload(shown, ThreadRowStateExpanded, 2, kWidth);
  ASSERT_FALSE(shownRow.expired());
  const std::shared_ptr<EmailBodyWebView> page = pageOf("E");
  push(*page, 300);

  itemsOutOfReach(true);
  EXPECT_EQ(preloader_.preload(waiting, ThreadRowStateExpanded, 2, kWidth), nullptr);
  EXPECT_EQ(pageOf("F"), nullptr) << "a page that never loaded is not kept";
  preloader_.update(shown);
  EXPECT_TRUE(shownRow.expired()) << "the row whose display failed went";
  EXPECT_EQ(pageOf("E"), page) << "a loaded page stays for the table's row";
  EXPECT_EQ(engine(*page).loads().size(), 1u);
  for (const char* id : {"E", "F"}) {
    const auto warnings = log_.messages(kui::LogLevel::kWarning);
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                            [id](const std::string& w) {
                              return w.find(std::string("e-mail ") + id + " ") != std::string::npos &&
                                     w.find("SQLITE_ERROR") != std::string::npos;
                            }))
        << "a warning names e-mail " << id << " and the store's error";
  }

  itemsOutOfReach(false);
  std::shared_ptr<EmailThreadRowView> row = preloader_.preload(waiting, ThreadRowStateExpanded, 2, kWidth);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->expandedView()->bodyWebView(), pageOf("F"));
  EXPECT_EQ(engine(*pageOf("F")).loads().size(), 1u);
}

// Once a row of the table has taken a page, the preloaded row forgets it: when the table row
// moves on before the page loaded, the page stops and only the cache keeps it, to load again at the
// e-mail's next display. An e-mail that left the conversation stops its page, which goes, and is
// not preloaded again.
TEST_F(EmailRowPreloaderTest, PagesGoOnceTheTableRowLetsThemGo) {
  const kestrun::Email open = email("E");
  ASSERT_TRUE(preloader_.preload(open, ThreadRowStateExpanded, 2, kWidth));
  std::weak_ptr<EmailBodyWebView> page = pageOf("E");
  std::shared_ptr<EmailThreadRowView> tableRow = EmailThreadRowView::create();
  tableRow->setFrame({0, 0, kWidth, 100});
  tableRow->displayEmail(open, ThreadRowStateExpanded, 2);
  ASSERT_EQ(tableRow->expandedView()->bodyWebView(), page.lock());
  preloader_.dropTakenRows();
  tableRow->displayEmail(email("O"), ThreadRowStateExpanded, 2);
  ASSERT_FALSE(page.expired());
  EXPECT_EQ(pageOf("E"), page.lock());
  EXPECT_TRUE(page.lock()->needsLoad());
  EXPECT_EQ(page.lock()->superview(), nullptr);

  // E-mails named `prefix` 1 to `count`, open.
  auto opened = [this](const std::string& prefix, size_t count) {
    std::vector<kestrun::Email> emails;
    for (size_t i = 1; i <= count; ++i) {
      emails.push_back(email(prefix + std::to_string(i)));
      EmailHeightCache::setState(ThreadRowStateExpanded, emails.back().emailID());
    }
    return emails;
  };
  constexpr size_t kAtOnce = EmailRowPreloader::kMaxLoading;
  for (const char* id : {"L", "G"}) EmailHeightCache::setState(ThreadRowStateExpanded, id);
  const kestrun::Email gone = email("G");
  preloader_.start({email("L"), gone}, 2, kWidth);
  std::weak_ptr<EmailBodyWebView> loading = pageOf("G");
  ASSERT_FALSE(loading.expired());
  preloader_.forget("G");
  EXPECT_TRUE(loading.expired());
  // Waiting behind a full set of loading pages when it leaves ("L" still loads).
  std::vector<kestrun::Email> later = opened("L", kAtOnce);
  const std::string last = later.back().emailID();
  later.push_back(gone);
  preloader_.start(later, 2, kWidth);
  ASSERT_EQ(pageOf(last), nullptr);
  preloader_.forget("G");
  push(*pageOf("L1"), 300);
  preloader_.pump();
  EXPECT_NE(pageOf(last), nullptr);
  EXPECT_EQ(pageOf("G"), nullptr) << "not preloaded after it left";

  // Every loading page leaves at once: no page is left to report, so the leaving frees the places.
  preloader_.cancel();
  const std::vector<kestrun::Email> many = opened("M", kAtOnce + 1);
  preloader_.start(many, 2, kWidth);
  ASSERT_EQ(pageOf(many.back().emailID()), nullptr);
  for (size_t i = 0; i < kAtOnce; ++i) preloader_.forget(many[i].emailID());
  EXPECT_NE(pageOf(many.back().emailID()), nullptr);
}

}  // namespace
}  // namespace kestrun_test
