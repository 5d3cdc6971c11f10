// The Auto-Swipe pane over the real bridge and core with the local sync server: the check box with
// and without a linked maker account, the rules section shown and hidden by the preference notice,
// the rule rows (titles, counts, icons, the close button), the live batches of the rules query, the
// window's box measured again and the wheel, a database reset, and a pane torn down. Rules are made
// at the server by another device of the linked user, then fetched as this device asks for them.
#include "app/preferences/auto_swipe_preferences.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/preferences/preferences_window.h"
#include "app/preferences/preferences_window_controller.h"
#include "app/preferences/rules_table_cell_view.h"
#include "core/foundation/notification_center.h"
#include "pane_fixture.h"
#include "ui/kit/main_queue.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::AutoSwipePreferencesViewController;
using kestrun::KTPreferencesTableViewButtonCell;
using kestrun::KTPreferencesTableViewLabelCell;
using kestrun::RulesTableCellView;
using kestrun::RulesView;

// A rule as another device decides it at the server.
using Rule = AutoSwipeRule;

class AutoSwipePaneTest : public PaneTest {
 protected:
  // The bundle's images, for the rows' icons.
  AutoSwipePaneTest() {
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{kBundleIdentifier, "4.1", kBundleVersion, KESTRUN_BUNDLE_RESOURCES}));
  }
  void TearDown() override {
    if (pane_) pane_->tearDown();
    if (auto window = kestrun::PreferencesWindowController::createdPreferencesWindowController())
      window->tearDown();
  }

  AutoSwipePreferencesViewController& open() {
    pane_ = kestrun::PreferencePaneViewController::make<AutoSwipePreferencesViewController>();
    return *pane_;
  }

  // Linked, with auto-swipe on and its notice heard.
  void linkAndEnable() {
    ASSERT_NO_FATAL_FAILURE(linkToMakerAccount());
    kestrun::Api::setAutoSwipeEnabled(true);
    ASSERT_NO_FATAL_FAILURE(settleUpdates());
  }

  // Another device of the linked user decides on the rule at the server: 10 accepts it and adds
  // `count` (the rule's own by default) to its swipes, 12 ignores it.
  void decide(const Rule& rule, int decision = 10, int count = -1) {
    sync_server_test::SyncClient* device = anotherDevice();
    ASSERT_TRUE(device);
    const Json reply =
        device->request("AUTO_SWIPE_DECISION", rule.decision(decision, count < 0 ? rule.count : count));
    ASSERT_TRUE(reply["result"].is_object()) << reply.dump();
  }

  // This device asks for the user's rules and applies the page.
  void fetchRules() {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    kestrun::Api::sendGetForAutoSwipesBeforeDate(kestrun::Api::getDefaultAutoSwipeOldestTime(), 100,
                                                 [answered](double) { *answered = true; });
    ASSERT_TRUE(drain_until([&] { return answered->load(); }));
    ASSERT_NO_FATAL_FAILURE(settleUpdates());
  }

  // Posts a core notice and waits until the core has handed it on to the main queue.
  static void notice(const char* name) {
    libkestrun::notification_center_post_notification(name, Json());
    run_on(BridgeProbe::core(), [] {});
  }

  RulesView& rules() { return *pane_->rulesView(); }
  std::shared_ptr<RulesTableCellView> ruleRow(int64_t row) {
    return std::dynamic_pointer_cast<RulesTableCellView>(rules().tableView()->viewAtRow(row, true));
  }
  // The titles of the rule rows, top down.
  std::vector<std::string> shownTitles() {
    std::vector<std::string> titles;
    const int64_t rows = rules().tableView()->numberOfRows();
    for (int64_t row = 1; row + 1 < rows; ++row) {
      auto cell = ruleRow(row);
      titles.push_back(cell ? cell->titleLabel()->attributedStringValue().text() : "(no rule row)");
    }
    return titles;
  }

  // The pane as the preferences window shows it, once its rules table has `rows` rows, the window
  // laid out; null (with a failure) otherwise.
  kestrun::KTPreferencesTableView* rulesInWindow(int64_t rows) {
    preferences_ = kestrun::PreferencesWindowController::sharedPreferencesWindowController();
    preferences_->launch();
    preferences_->switchToPanel(1);
    auto pane =
        std::dynamic_pointer_cast<AutoSwipePreferencesViewController>(preferences_->currentViewController());
    if (!pane) {
      ADD_FAILURE() << "the window shows another pane";
      return nullptr;
    }
    kestrun::KTPreferencesTableView* table = pane->rulesView()->tableView().get();
    if (!drain_until([&] { return table->numberOfRows() == rows; })) {
      ADD_FAILURE() << "the rules table has " << table->numberOfRows() << " rows, not " << rows;
      return nullptr;
    }
    preferences_->window()->layoutIfNeeded();
    return table;
  }

  std::shared_ptr<AutoSwipePreferencesViewController> pane_;
  std::shared_ptr<kestrun::PreferencesWindowController> preferences_;
};

// Whatever is stored, without a maker account auto-swipe is off: the check-box section alone.
// A click stores and logs the preference; the refresh its notice brings unchecks the box again.
TEST_F(AutoSwipePaneTest, WithoutAMakerAccountOnlyTheCheckBoxShowsAndAClickIsUndone) {
  for (bool stored : {true, false}) {
    SCOPED_TRACE(stored ? "stored on" : "stored off");
    kestrun::Api::setAutoSwipeEnabled(stored);
    ASSERT_NO_FATAL_FAILURE(settleUpdates());
    AutoSwipePreferencesViewController& pane = open();
    EXPECT_EQ(pane.enableAutoSwipeView()->enableSwipeCheckbox()->state(), kui::kOffState);
    EXPECT_FALSE(pane.rulesView());
    ASSERT_EQ(pane.view()->subviews().size(), 1u);
    kestrun::PreferencesMainView box;
    box.setContentView(pane.view());
    EXPECT_EQ(pane.enableAutoSwipeView()->intrinsicContentSize(), (kui::Size{448, 168}));
    EXPECT_EQ(box.intrinsicContentSize(), (kui::Size{448, 192}));
    pane_->tearDown();
  }

  // The section's rows.
  AutoSwipePreferencesViewController& pane = open();
  kestrun::KTPreferencesTableView& table = *pane.enableAutoSwipeView()->tableView();
  ASSERT_EQ(table.numberOfRows(), 3);
  const double heights[] = {48, 48, 72};
  for (int64_t row = 0; row < 3; ++row) EXPECT_EQ(table.rectOfRow(row).height(), heights[row]) << row;
  EXPECT_EQ(table.rectOfRow(2).minY(), 96);
  auto header = std::dynamic_pointer_cast<KTPreferencesTableViewLabelCell>(table.viewAtRow(0, true));
  auto check = std::dynamic_pointer_cast<KTPreferencesTableViewButtonCell>(table.viewAtRow(1, true));
  auto text = std::dynamic_pointer_cast<KTPreferencesTableViewLabelCell>(table.viewAtRow(2, true));
  ASSERT_TRUE(header && check && text);
  EXPECT_EQ(header->style(), kestrun::KTPreferencesCellStyleHeader);
  EXPECT_EQ(header->label()->stringValue(), "Auto Swipe");
  EXPECT_EQ(check->style(), kestrun::KTPreferencesCellStyleButton);
  EXPECT_EQ(check->label()->stringValue(), "Enable Auto Swipe?");
  EXPECT_EQ(check->button(), pane.enableAutoSwipeView()->enableSwipeCheckbox());
  EXPECT_TRUE(check->drawSeparator());
  EXPECT_EQ(text->style(), kestrun::KTPreferencesCellStyleText);
  EXPECT_EQ(text->label()->attributedStringValue().text(),
            "Make mail management easier with Auto-swipe. Kestrun will suggest patterns for your most common "
            "swipes.");

  // Stored off, then a click.
  updatesBefore_ = received("PREFERENCE_UPDATE").size();
  pane.enableAutoSwipeView()->enableSwipeCheckbox()->performClick();
  EXPECT_EQ(pane.enableAutoSwipeView()->enableSwipeCheckbox()->state(), kui::kOnState);
  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  EXPECT_EQ(sentPreferences(), (Json::object{{"auto_swipe_enabled", true}}));
  EXPECT_EQ(settingEvents(), std::vector<Json>{setting("preference_auto_swipe_enabled", true)});
  EXPECT_EQ(pane.enableAutoSwipeView()->enableSwipeCheckbox()->state(), kui::kOffState);
  EXPECT_FALSE(pane.rulesView());
}

// Linked: a click stores and logs at once but changes no layout; the rules come with the notice.
// Off and on again hide and show the same rules view, its query still the first one.
TEST_F(AutoSwipePaneTest, TheNoticeShowsAndHidesTheSameRulesView) {
  ASSERT_NO_FATAL_FAILURE(linkToMakerAccount());
  ASSERT_NO_FATAL_FAILURE(changeAndSettle(1, [] { kestrun::Api::setAutoSwipeEnabled(false); }));
  AutoSwipePreferencesViewController& pane = open();
  kestrun::PreferencesMainView box;
  box.setContentView(pane.view());
  const std::shared_ptr<kestrun::KTCheckboxButton> check = pane.enableAutoSwipeView()->enableSwipeCheckbox();
  EXPECT_EQ(check->state(), kui::kOffState);
  EXPECT_FALSE(pane.rulesView());

  check->performClick();
  EXPECT_TRUE(kestrun::Api::autoSwipeEnabled()) << "stored at once";
  EXPECT_EQ(settingEvents(), std::vector<Json>{setting("preference_auto_swipe_enabled", true)});
  EXPECT_FALSE(pane.rulesView()) << "shown only on the notice";
  EXPECT_EQ(pane.view()->subviews().size(), 1u);
  ASSERT_TRUE(drain_until([&] { return pane.rulesView() != nullptr; }));
  const std::shared_ptr<RulesView> shown = pane.rulesView();
  const std::optional<std::string> query = shown->handler()->queryID();
  ASSERT_TRUE(query);
  EXPECT_EQ(shown->superview(), pane.view().get());
  EXPECT_EQ(check->state(), kui::kOnState);
  EXPECT_EQ(shown->intrinsicContentSize(), (kui::Size{448, 120})) << "no rules: header and text";
  EXPECT_EQ(box.intrinsicContentSize(), (kui::Size{448, 168 + 24 + 120 + 24}));
  box.setFrame({0, 0, 448, box.intrinsicContentSize().height});
  box.layoutSubtreeIfNeeded();
  EXPECT_EQ(pane.enableAutoSwipeView()->frame(), kui::Rect(0, 0, 448, 168));
  EXPECT_EQ(shown->frame().origin, (kui::Point{0, 192}));
  EXPECT_EQ(shown->frame().width(), 448);

  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "on again" : "off");
    check->performClick();
    ASSERT_NO_FATAL_FAILURE(settleUpdates());
    ASSERT_TRUE(drain_until([&] { return (shown->superview() != nullptr) == on; }));
    EXPECT_EQ(pane.rulesView(), shown);
    EXPECT_EQ(shown->handler()->queryID(), query) << "the query runs on, hidden or not";
    EXPECT_EQ(pane.view()->subviews().size(), on ? 2u : 1u);
    EXPECT_EQ(box.intrinsicContentSize().height, on ? 336 : 192);
    box.setFrame({0, 0, 448, box.intrinsicContentSize().height});
    box.layoutSubtreeIfNeeded();
    if (on) {
      EXPECT_EQ(shown->frame().origin, (kui::Point{0, 192}));
    }
  }
  EXPECT_EQ(sentPreferences(), (Json::object{{"auto_swipe_enabled", true}}));
}

TEST_F(AutoSwipePaneTest, RuleRowsShowTitleCountsAndDestination) {
  ASSERT_NO_FATAL_FAILURE(linkAndEnable());
  const struct {
    Rule rule;
    const char* title;
    const char* counts;
    const char* image;
  } cases[] = {
      {{31, "ann@example.org", "Ann Example", 3, 5},
       "Ann Example <ann@example.org>",
       "5 swipes",
       "settings_autoswipe_archive"},
      {{31, "bob@example.org", "", 4, 2}, "bob@example.org", "2 swipes", "settings_autoswipe_delete"},
      {{30, "thread-77", "Quarterly numbers", 1, 1},
       "Quarterly numbers",
       "1 swipe",
       "settings_autoswipe_defer"},
      {{32, "carol@example.org", "Carol Jones", 5, 0},
       "Carol Jones <carol@example.org>",
       "0 swipe",
       "settings_autoswipe_lists"},
  };
  for (const auto& c : cases) ASSERT_NO_FATAL_FAILURE(decide(c.rule));
  ASSERT_NO_FATAL_FAILURE(fetchRules());
  open();
  ASSERT_TRUE(pane_->rulesView());
  kestrun::KTPreferencesTableView& table = *rules().tableView();
  ASSERT_EQ(table.numberOfRows(), 6);
  EXPECT_EQ(rules().intrinsicContentSize(), (kui::Size{448, 5 * 48 + 72}));
  EXPECT_EQ(table.rectOfRow(4).height(), 48);
  EXPECT_EQ(table.rectOfRow(5).minY(), 240);
  EXPECT_EQ(table.rectOfRow(5).height(), 72);
  auto header = std::dynamic_pointer_cast<KTPreferencesTableViewLabelCell>(table.viewAtRow(0, true));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->label()->stringValue(), "Patterns");
  auto text = std::dynamic_pointer_cast<KTPreferencesTableViewLabelCell>(table.viewAtRow(5, true));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->label()->attributedStringValue().text(),
            "Create a pattern by pressing and holding on the list, snooze, archive, or delete icons while "
            "viewing a conversation");

  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.title);
    auto row = ruleRow(static_cast<int64_t>(i) + 1);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->identifier(), "RulesViewCell");
    EXPECT_EQ(row->autoSwipe()->autoSwipeID(), c.rule.id());
    EXPECT_EQ(row->titleLabel()->attributedStringValue().text(), c.title);
    EXPECT_EQ(row->countsLabel()->attributedStringValue().text(), c.counts);
    ASSERT_TRUE(row->imageView()->image());
    EXPECT_EQ(row->imageView()->image()->name, c.image);
    EXPECT_EQ(row->deleteButton()->image().name, "settings_close");
  }

  // The row's layout: icon, title from the left; counts and the cross from the right.
  auto row = ruleRow(1);
  row->layoutSubtreeIfNeeded();
  EXPECT_EQ(row->frame().size, (kui::Size{448, 48}));
  EXPECT_EQ(row->imageView()->frame(), kui::Rect(16, 12, 20, 23));
  EXPECT_EQ(row->titleLabel()->frame().minX(), 52);
  EXPECT_EQ(row->countsLabel()->frame().maxX(), 396);
  EXPECT_EQ(row->deleteButton()->frame(), kui::Rect(412, 12, 20, 23));
  EXPECT_EQ(row->separator()->frame(), kui::Rect(0, 47, 448, 1));
}

// A destination without an icon of its own shows none, also in a row that showed another rule.
TEST_F(AutoSwipePaneTest, AReusedRowShowsNoIconForAStateWithoutOne) {
  ASSERT_NO_FATAL_FAILURE(linkAndEnable());
  const Rule archive{31, "ann@example.org", "Ann Example", 3, 5};
  const Rule inbox{31, "dan@example.org", "Dan", 2, 1};
  ASSERT_NO_FATAL_FAILURE(decide(archive));
  ASSERT_NO_FATAL_FAILURE(decide(inbox));
  ASSERT_NO_FATAL_FAILURE(fetchRules());
  RulesTableCellView row;
  row.fillWithAutoSwipe(kestrun::Api::autoSwipeWithID(archive.id()).value());
  ASSERT_TRUE(row.imageView()->image());
  row.fillWithAutoSwipe(kestrun::Api::autoSwipeWithID(inbox.id()).value());
  EXPECT_EQ(row.imageView()->image(), nullptr);
  EXPECT_EQ(row.titleLabel()->attributedStringValue().text(), "Dan <dan@example.org>");
}

// The cross sends the decision at once; the rule is ignored from then on and its row slides up out
// of the table with the next batch, down to the header and the text.
TEST_F(AutoSwipePaneTest, TheCloseButtonTurnsTheRuleOffAndItsRowLeaves) {
  ASSERT_NO_FATAL_FAILURE(linkAndEnable());
  const Rule first{31, "ann@example.org", "Ann Example", 3, 5};
  const Rule second{31, "bob@example.org", "", 4, 2};
  ASSERT_NO_FATAL_FAILURE(decide(first));
  ASSERT_NO_FATAL_FAILURE(decide(second));
  ASSERT_NO_FATAL_FAILURE(fetchRules());
  open();
  loop_->drain();  // the first result
  ASSERT_EQ(shownTitles(), (std::vector<std::string>{"Ann Example <ann@example.org>", "bob@example.org"}));
  // Tall enough that every row is in view and has a row view to animate.
  kestrun::PreferencesMainView box;
  box.setFrame({0, 0, 448, 1000});
  box.setContentView(pane_->view());
  box.layoutSubtreeIfNeeded();

  size_t decisions = received("AUTO_SWIPE_DECISION").size();
  for (const Rule* rule : {&first, &second}) {
    SCOPED_TRACE(rule->value);
    const int64_t rows = rules().tableView()->numberOfRows();
    const std::shared_ptr<kui::TableRowView> rowView = rules().tableView()->rowViewAtRow(1, false);
    ASSERT_TRUE(rowView);
    ruleRow(1)->deleteButton()->performClick();
    ASSERT_TRUE(wait_until([&] { return received("AUTO_SWIPE_DECISION").size() > decisions; }));
    decisions = received("AUTO_SWIPE_DECISION").size();
    EXPECT_EQ(received("AUTO_SWIPE_DECISION").back()["auto_swipe"]["_id"], Json(rule->id()));
    ASSERT_TRUE(drain_until([&] { return rules().tableView()->numberOfRows() == rows - 1; }));
    EXPECT_EQ(kestrun::Api::autoSwipeWithID(rule->id()).value().state(), 22);
    EXPECT_EQ(rowView->layer().animationKeys(), std::vector<std::string>{"tableLeave.position"});
  }
  kestrun::KTPreferencesTableView& table = *rules().tableView();
  ASSERT_EQ(table.numberOfRows(), 2);
  auto header = std::dynamic_pointer_cast<KTPreferencesTableViewLabelCell>(table.viewAtRow(0, true));
  auto text = std::dynamic_pointer_cast<KTPreferencesTableViewLabelCell>(table.viewAtRow(1, true));
  ASSERT_TRUE(header && text);
  EXPECT_EQ(header->label()->stringValue(), "Patterns");
  EXPECT_EQ(text->style(), kestrun::KTPreferencesCellStyleText);
  EXPECT_EQ(table.rectOfRow(1).minY(), 48);
  EXPECT_EQ(table.rectOfRow(1).height(), 72);
  EXPECT_EQ(rules().intrinsicContentSize(), (kui::Size{448, 120}));
}

// Each page of rules from the server is one commit, one batch: rows are inserted, reloaded, moved
// and removed in place, so that only the rows that changed are bound anew (a whole reload would
// bind every row and make the header again), and a removal above an update redraws the updated
// rule's own row.
TEST_F(AutoSwipePaneTest, CoreChangesRunAsBatches) {
  ASSERT_NO_FATAL_FAILURE(linkAndEnable());
  const Rule a{31, "a@example.org", "", 3, 10};
  const Rule b{31, "b@example.org", "", 3, 5};
  const Rule c{31, "c@example.org", "", 3, 1};
  const Rule d{31, "d@example.org", "", 4, 3};
  for (const Rule* rule : {&a, &b, &c}) ASSERT_NO_FATAL_FAILURE(decide(*rule));
  ASSERT_NO_FATAL_FAILURE(fetchRules());
  open();
  loop_->drain();  // the first result
  // Tall enough that every row is in view and keeps its row view.
  kestrun::PreferencesMainView box;
  box.setFrame({0, 0, 448, 1000});
  box.setContentView(pane_->view());
  box.layoutSubtreeIfNeeded();
  kestrun::KTPreferencesTableView& table = *rules().tableView();
  ASSERT_EQ(table.rowsWithViews().size(), 5u);
  const std::shared_ptr<kui::View> header = table.viewAtRow(0, false);
  ASSERT_EQ(shownTitles(), (std::vector<std::string>{"a@example.org", "b@example.org", "c@example.org"}));
  const std::optional<std::string> query = rules().handler()->queryID();

  const struct {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> titles;
    std::vector<std::string> counts;
  } steps[] = {
      {"inserted",
       [&] { decide(d); },
       {"a@example.org", "b@example.org", "d@example.org", "c@example.org"},
       {"10 swipes", "5 swipes", "3 swipes", "1 swipe"}},
      {"updated in place",
       [&] { decide(b, 10, 1); },
       {"a@example.org", "b@example.org", "d@example.org", "c@example.org"},
       {"10 swipes", "6 swipes", "3 swipes", "1 swipe"}},
      {"moved to the top",
       [&] { decide(c, 10, 20); },
       {"c@example.org", "a@example.org", "b@example.org", "d@example.org"},
       {"21 swipes", "10 swipes", "6 swipes", "3 swipes"}},
      {"ignored elsewhere",
       [&] { decide(a, 12, 0); },
       {"c@example.org", "b@example.org", "d@example.org"},
       {"21 swipes", "6 swipes", "3 swipes"}},
      {"removed above an update",
       [&] {
         decide(c, 12, 0);
         decide(d, 10, 1);
       },
       {"b@example.org", "d@example.org"},
       {"6 swipes", "4 swipes"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const uint64_t boundBefore = table.bindCount();
    step.change();
    ASSERT_NO_FATAL_FAILURE(fetchRules());
    ASSERT_TRUE(
        drain_until([&] { return table.numberOfRows() == static_cast<int64_t>(step.titles.size()) + 2; }));
    box.layoutSubtreeIfNeeded();
    EXPECT_LT(table.bindCount() - boundBefore, static_cast<uint64_t>(table.numberOfRows()));
    EXPECT_EQ(table.viewAtRow(0, false), header);
    // The rows as they show, without making any.
    std::vector<std::string> titles, counts;
    for (int64_t row = 1; row <= static_cast<int64_t>(step.titles.size()); ++row) {
      auto cell = std::dynamic_pointer_cast<RulesTableCellView>(table.viewAtRow(row, false));
      ASSERT_TRUE(cell) << row;
      titles.push_back(cell->titleLabel()->attributedStringValue().text());
      counts.push_back(cell->countsLabel()->attributedStringValue().text());
    }
    EXPECT_EQ(titles, step.titles);
    EXPECT_EQ(counts, step.counts);
    EXPECT_FALSE(rules().disableLiveUpdates());
    EXPECT_EQ(rules().handler()->queryID(), query);
    EXPECT_EQ(rules().intrinsicContentSize().height, static_cast<double>(step.titles.size() + 1) * 48 + 72);
  }
}

// The window's box measures the pane again after each batch, so that rules added or removed
// elsewhere are neither cut off below it nor leave a gap.
TEST_F(AutoSwipePaneTest, ABatchMeasuresTheWindowsBoxAgain) {
  ASSERT_NO_FATAL_FAILURE(linkAndEnable());
  ASSERT_NO_FATAL_FAILURE(decide({31, "a@example.org", "", 3, 10}));
  ASSERT_NO_FATAL_FAILURE(decide({31, "b@example.org", "", 3, 5}));
  ASSERT_NO_FATAL_FAILURE(fetchRules());
  kestrun::KTPreferencesTableView* rules = rulesInWindow(4);
  ASSERT_TRUE(rules);
  kestrun::KTPreferencesTableView& table = *rules;
  kui::Window& window = *preferences_->window();
  const double before = 168 + 24 + (3 * 48 + 72) + 24;
  EXPECT_EQ(preferences_->mainBox()->frame().height(), before);

  // A rule turned off: no preference changes, only the rules query's batch.
  kestrun::Api::disableAutoSwipeWithID(Rule{31, "a@example.org", "", 3, 10}.id(), nullptr);
  ASSERT_TRUE(drain_until([&] { return table.numberOfRows() == 3; }));
  window.layoutIfNeeded();
  EXPECT_EQ(preferences_->mainBox()->frame().height(), before - 48);
}

// The wheel over the rules goes to the window's scroll view: a pane of many rules scrolls in the
// window while the section's own table stays put.
TEST_F(AutoSwipePaneTest, TheWheelOverTheRulesScrollsTheWindow) {
  ASSERT_NO_FATAL_FAILURE(linkAndEnable());
  for (int i = 0; i < 12; ++i)
    ASSERT_NO_FATAL_FAILURE(decide({31, "sender" + std::to_string(i) + "@example.org", "", 3, i + 1}));
  ASSERT_NO_FATAL_FAILURE(fetchRules());
  kestrun::KTPreferencesTableView* rules = rulesInWindow(14);
  ASSERT_TRUE(rules);
  kestrun::KTPreferencesTableView& table = *rules;
  kui::Window& window = *preferences_->window();
  const kui::Rect row = table.rectOfRow(3);
  window.sendEvent(kui::Event::scroll(table.convertPointToView({row.midX(), row.midY()}, nullptr), 0, -40,
                                      kui::EventPhase::kChanged));
  EXPECT_GT(preferences_->scrollView()->documentVisibleRect().minY(), 0);
  ASSERT_TRUE(table.superview());
  EXPECT_EQ(table.superview()->bounds().minY(), 0);
}

// Between the core's will-reset and did-reset notices the table has no data source and the query is
// ended: a rule turned off meanwhile reaches neither the table nor its rows. Afterwards a new query
// fills the table again, and its batches keep coming; unless the pane was torn down meanwhile.
TEST_F(AutoSwipePaneTest, ADatabaseResetRestartsTheQuery) {
  ASSERT_NO_FATAL_FAILURE(linkAndEnable());
  const Rule a{31, "a@example.org", "", 3, 10};
  const Rule b{31, "b@example.org", "", 3, 5};
  ASSERT_NO_FATAL_FAILURE(decide(a));
  ASSERT_NO_FATAL_FAILURE(decide(b));
  ASSERT_NO_FATAL_FAILURE(fetchRules());
  open();
  kestrun::KTPreferencesTableView& table = *rules().tableView();
  ASSERT_TRUE(drain_until([&] { return table.numberOfRows() == 4; }));
  const std::optional<std::string> query = rules().handler()->queryID();
  ASSERT_TRUE(query);

  notice("com.kestrun.data.center.will.reset");
  loop_->drain();
  EXPECT_EQ(table.dataSource(), nullptr);
  EXPECT_FALSE(rules().handler()->queryID());
  const int64_t rows = table.numberOfRows();
  const uint64_t bound = table.bindCount();
  kestrun::Api::disableAutoSwipeWithID(b.id(), nullptr);
  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  ASSERT_EQ(kestrun::Api::autoSwipeWithID(b.id()).value().state(), 22);
  EXPECT_EQ(table.numberOfRows(), rows);
  EXPECT_EQ(table.bindCount(), bound);

  notice("com.kestrun.data.center.did.reset");
  loop_->drain();
  EXPECT_EQ(table.dataSource(), &rules());
  ASSERT_TRUE(rules().handler()->queryID());
  EXPECT_NE(rules().handler()->queryID(), query);
  ASSERT_TRUE(drain_until([&] { return table.numberOfRows() == 3; }));
  EXPECT_EQ(shownTitles(), std::vector<std::string>{"a@example.org"});
  // The new query's batches reach the table: down to the header and the text.
  kestrun::Api::disableAutoSwipeWithID(a.id(), nullptr);
  ASSERT_TRUE(drain_until([&] { return table.numberOfRows() == 2; }));

  // A did-reset step already queued when the pane is torn down starts no query: the tear-down is
  // queued behind the notice, which queues its step behind the tear-down.
  notice("com.kestrun.data.center.will.reset");
  loop_->drain();
  notice("com.kestrun.data.center.did.reset");
  kui::MainQueue::post([this] { pane_->tearDown(); });
  loop_->drain();
  EXPECT_FALSE(rules().handler()->queryID());
}

// Torn down, the pane ends its rules' query and no longer follows the preference, and its rules no
// longer hear the core's resets.
TEST_F(AutoSwipePaneTest, AfterTearDownAPreferenceChangeRefreshesNothing) {
  ASSERT_NO_FATAL_FAILURE(linkAndEnable());
  AutoSwipePreferencesViewController& pane = open();
  const std::shared_ptr<RulesView> shown = pane.rulesView();
  ASSERT_TRUE(shown && shown->handler()->queryID());
  pane.tearDown();
  EXPECT_FALSE(shown->handler()->queryID());

  kestrun::Api::setAutoSwipeEnabled(false);
  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  EXPECT_EQ(pane.enableAutoSwipeView()->enableSwipeCheckbox()->state(), kui::kOnState);
  EXPECT_EQ(shown->superview(), pane.view().get());

  notice("com.kestrun.data.center.will.reset");
  loop_->drain();
  EXPECT_EQ(shown->tableView()->dataSource(), shown.get());
}

// A refresh that a notice queued before the tear-down ran does nothing either. Without a maker
// account a refresh always unchecks the box, so a box the user checked shows whether one ran.
TEST_F(AutoSwipePaneTest, ARefreshQueuedBeforeTearDownDoesNothing) {
  AutoSwipePreferencesViewController& pane = open();
  const std::shared_ptr<kestrun::KTCheckboxButton> check = pane.enableAutoSwipeView()->enableSwipeCheckbox();
  check->performClick();
  ASSERT_EQ(check->state(), kui::kOnState);
  // The notice is queued, then the tear-down behind it, then the refresh the notice queues.
  notice("com.kestrun.any.preference.changed");
  kui::MainQueue::post([&pane] { pane.tearDown(); });
  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  EXPECT_EQ(check->state(), kui::kOnState);
  EXPECT_FALSE(pane.rulesView());
}

}  // namespace
}  // namespace kestrun_test
