// The title bar's search field over the real core, bridge and main window with the sample mailbox
// synced: keys typed into it through the window, the quick and full searches they start on the
// virtual clock, ending the search, Escape, and the field's drawing.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/bridge/triage_values.h"
#include "app/controls/discoverable_button.h"
#include "app/inbox/item_table_view.h"
#include "app/inbox/search/item_search_field.h"
#include "core/services/search_data_manager.h"
#include "tests/app/controls/recorded_drawing.h"
#include "tests/app/shell/shell_fixture.h"
#include "ui/kit/notification_center.h"

namespace shell_test {
namespace {

using kestrun::ItemContext;
using kestrun::ItemSearchField;

constexpr double kDebounce = ItemSearchField::kSearchDebounceInterval;

// Records the sidebar's place changes and passes them on to the main window.
class SidebarRelay : public kestrun::SidebarViewControllerDelegate {
 public:
  explicit SidebarRelay(kestrun::SidebarViewControllerDelegate& to) : to_(to) {}
  void sidebarDidChangeContext(ItemContext type, const std::optional<std::string>& param) override {
    places.push_back(type);
    to_.sidebarDidChangeContext(type, param);
  }
  std::vector<ItemContext> places;

 private:
  kestrun::SidebarViewControllerDelegate& to_;
};

class SearchFieldTest : public MainWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MainWindowTest::SetUp());
    relay_ = std::make_unique<SidebarRelay>(controller());
    kestrun::SidebarViewController::sidebarViewController()->setDelegate(relay_.get());
    // The longest word of the first row's subject finds at least that conversation.
    std::istringstream words(items_[0].threadSubject());
    for (std::string w; words >> w;) {
      if (w.size() > word_.size()) word_ = w;
    }
    ASSERT_GE(word_.size(), 3u) << items_[0].threadSubject();
  }

  void TearDown() override {
    kestrun::SidebarViewController::sidebarViewController()->setDelegate(&controller());
  }

  ItemSearchField& field() const { return *controller().searchField(); }
  kui::Window& window() const { return *controller().window(); }

  void focusField() { ASSERT_TRUE(window().makeFirstResponder(&field())); }
  void key(uint16_t keyCode, const std::string& characters) {
    window().sendEvent(kui::Event::key(kui::EventType::kKeyDown, keyCode, characters));
    window().sendEvent(kui::Event::key(kui::EventType::kKeyUp, keyCode, characters));
  }
  void type(const std::string& text) {
    for (char c : text) key(0, std::string(1, c));
  }
  void deleteBackward() { key(kui::keycode::kDelete, "\x7f"); }

  // The info lines logged so far that start with `prefix`, without it.
  std::vector<std::string> infos(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& message : logged_->messages(kui::LogLevel::kInfo)) {
      if (message.rfind(prefix, 0) == 0) found.push_back(message.substr(prefix.size()));
    }
    return found;
  }
  std::vector<std::string> quickSearches() const { return infos("perform quick search: "); }
  std::vector<std::string> fullSearches() const { return infos("perform full search: "); }

  std::unique_ptr<SidebarRelay> relay_;
  std::string word_;
};

TEST_F(SearchFieldTest, EachKeySearchesAtOnceAndTheWholeTextHalfASecondAfterTheLast) {
  ASSERT_NO_FATAL_FAILURE(focusField());
  const std::string text = word_.substr(0, 3);
  for (char c : text) {
    type(std::string(1, c));
    loop_->advance(kui::seconds(0.2));
  }
  EXPECT_EQ(quickSearches(), (std::vector<std::string>{text.substr(0, 1), text.substr(0, 2), text}));
  EXPECT_TRUE(fullSearches().empty()) << "each key restarted the wait";
  EXPECT_EQ(list().itemContextType(), ItemContext::Search);
  EXPECT_EQ(list().searchString(), text);
  EXPECT_EQ(list().searchMode(), ItemSearchField::kSearchModeQuick);
  EXPECT_TRUE(field().showsSpinner());
  EXPECT_TRUE(field().hasPendingSearch());

  loop_->advance(kui::seconds(kDebounce - 0.2 - 0.01));
  EXPECT_TRUE(fullSearches().empty());
  const size_t serverSearches = server_->received("SEARCH_QUERY").size();
  loop_->advance(kui::seconds(0.01));
  EXPECT_EQ(fullSearches(), std::vector<std::string>{text});
  EXPECT_EQ(quickSearches().size(), 3u);
  EXPECT_FALSE(field().hasPendingSearch());
  EXPECT_EQ(list().searchMode(), ItemSearchField::kSearchModeFull);

  ASSERT_TRUE(drain_until([&] { return server_->received("SEARCH_QUERY").size() > serverSearches; }));
  EXPECT_NE(server_->received("SEARCH_QUERY").back().find(text), std::string::npos);
  // The servers' search ends (logged with its text to the ledger); the list shows what it found
  // and the spinner stops.
  ASSERT_TRUE(drain_until([&] {
    const std::vector<jsonette::Json> searches = eventData("user_searched_for_item");
    return !searches.empty() && searches.back()["query"].string_value() == text;
  }));
  ASSERT_TRUE(drain_until([&] { return list().rowIndexForItemWithID(id(0)) > 0; }));
  ASSERT_TRUE(drain_until([&] { return !field().showsSpinner(); }));
  loop_->advance(kui::seconds(2 * kDebounce));
  EXPECT_EQ(fullSearches().size(), 1u) << "one full search only";
}

// Deleting the last character ends the search: no full search comes, the field, the spinner and
// the core's search are cleared, and the list goes back to the inbox the search began in. The
// last case deletes the text while the servers still search it (they leave it unanswered).
TEST_F(SearchFieldTest, DeletingTheLastCharacterEndsTheSearchBackWhereItBegan) {
  const std::string account = items_[0].accountID();
  struct Case {
    const char* what;
    ItemContext place;
    std::optional<std::string> param;
    ItemContext back;
    bool serversSearching;
  };
  const Case cases[] = {
      {"all accounts", ItemContext::Inbox, std::nullopt, ItemContext::Inbox, false},
      {"one account", ItemContext::AccountInbox, account, ItemContext::AccountInbox, false},
      {"the servers searching", ItemContext::Inbox, std::nullopt, ItemContext::Inbox, true},
  };
  const auto searchInCore = [] {
    return kestrun_test::run_on(kestrun_test::BridgeProbe::core(),
                                [] { return libkestrun::search_data_manager_get_current_search_id(); });
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list().refreshInboxWithType(c.place, c.param);
    ASSERT_NO_FATAL_FAILURE(focusField());
    // Three characters at least send the full search to the servers.
    const std::string text = word_.substr(0, c.serversSearching ? 3 : 1);
    type(text);
    ASSERT_EQ(list().itemContextType(), ItemContext::Search);
    EXPECT_EQ(field().searchAllEmailAccount(), c.place == ItemContext::Inbox);
    EXPECT_EQ(list().displayedEmailAccountID(), c.param) << "the search is limited to the account";
    if (c.serversSearching) {
      server_->drop_next("SEARCH_QUERY", 1);
      const size_t asked = server_->received("SEARCH_QUERY").size();
      loop_->advance(kui::seconds(kDebounce));
      ASSERT_TRUE(drain_until([&] { return server_->received("SEARCH_QUERY").size() > asked; }));
      // The whole text deleted at once, so that no shorter quick search replaces the servers' one.
      field().setSelectedRange({0, text.size()});
    }
    ASSERT_TRUE(searchInCore()) << "a search is under way";
    const size_t full = fullSearches().size();

    deleteBackward();
    EXPECT_EQ(field().stringValue(), "");
    EXPECT_EQ(field().currentSearchString(), "");
    EXPECT_FALSE(field().hasPendingSearch());
    EXPECT_FALSE(field().showsSpinner());
    EXPECT_EQ(list().itemContextType(), c.back);
    EXPECT_EQ(list().displayedEmailAccountID(), c.param);
    EXPECT_EQ(searchInCore(), std::nullopt) << "the core's search is cancelled";
    loop_->advance(kui::seconds(2 * kDebounce));
    EXPECT_EQ(fullSearches().size(), full) << "the pending full search was dropped";
    EXPECT_EQ(quickSearches().back(), "") << "the empty text is logged as a change";
    ASSERT_TRUE(window().makeFirstResponder(nullptr));
    loop_->drain();
  }
}

// Beginning to type readies the servers' search and, outside one account's inbox, shows the inbox
// of all accounts through the sidebar first (already shown, it stays as it is); inside search
// results nothing moves.
TEST_F(SearchFieldTest, BeginningToTypeSwitchesToTheInboxOfAllAccountsFirst) {
  const std::string account = items_[0].accountID();
  struct Case {
    const char* what;
    ItemContext place;
    std::optional<std::string> param;
    std::vector<ItemContext> sidebar;  // places the sidebar reports
    bool all;                      // searchAllEmailAccount afterwards
  };
  const Case cases[] = {
      {"archive", ItemContext::Archive, std::nullopt, {ItemContext::Inbox}, true},
      {"lists", ItemContext::List, std::nullopt, {ItemContext::Inbox}, true},
      {"inbox", ItemContext::Inbox, std::nullopt, {}, true},
      {"one account", ItemContext::AccountInbox, account, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list().refreshInboxWithType(c.place, c.param);
    relay_->places.clear();
    const size_t primed = server_->received("SEARCH_PRIME").size();
    ASSERT_NO_FATAL_FAILURE(focusField());
    type(word_.substr(0, 1));
    EXPECT_EQ(relay_->places, c.sidebar);
    // The servers' search is readied for the account shown, or for every primary account: here
    // the sample account either way.
    ASSERT_TRUE(drain_until([&] { return server_->received("SEARCH_PRIME").size() > primed; }));
    EXPECT_NE(server_->received("SEARCH_PRIME").back().find(account), std::string::npos)
        << server_->received("SEARCH_PRIME").back();
    EXPECT_EQ(field().searchAllEmailAccount(), c.all);
    EXPECT_EQ(list().itemContextType(), ItemContext::Search);

    // A second session inside search results moves nothing.
    ASSERT_TRUE(window().makeFirstResponder(nullptr));
    relay_->places.clear();
    ASSERT_NO_FATAL_FAILURE(focusField());
    type(word_.substr(1, 1));
    EXPECT_TRUE(relay_->places.empty());
    EXPECT_EQ(field().searchAllEmailAccount(), c.all);

    field().cancelButtonClicked(nullptr);
    EXPECT_EQ(list().itemContextType(), c.all ? ItemContext::Inbox : ItemContext::AccountInbox);
    ASSERT_TRUE(window().makeFirstResponder(nullptr));
    loop_->drain();
  }
}

TEST_F(SearchFieldTest, EscapeGivesTheKeyboardToTheListOnlyFromAnEmptyField) {
  ASSERT_NO_FATAL_FAILURE(focusField());
  type(word_.substr(0, 2));
  key(kui::keycode::kEscape, "\x1b");
  EXPECT_EQ(window().firstResponder(), &field()) << "with text the field keeps the keyboard";
  EXPECT_EQ(field().stringValue(), word_.substr(0, 2));

  deleteBackward();
  deleteBackward();
  ASSERT_EQ(field().stringValue(), "");
  key(kui::keycode::kEscape, "\x1b");
  EXPECT_EQ(window().firstResponder(), list().itemTableView().get());
}

TEST_F(SearchFieldTest, TheCancelButtonEndsTheSearch) {
  ASSERT_NO_FATAL_FAILURE(focusField());
  type(word_.substr(0, 2));
  ASSERT_TRUE(field().showsCancelButton());
  const kui::Rect cancel = field().cancelButtonRect();
  const kui::Point at = field().convertPointToView({cancel.midX(), cancel.midY()}, nullptr);
  window().sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, at));
  window().sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, at));
  EXPECT_EQ(field().stringValue(), "");
  EXPECT_FALSE(field().hasPendingSearch());
  EXPECT_FALSE(field().showsSpinner());
  EXPECT_EQ(list().itemContextType(), ItemContext::Inbox);
}

// The cell's geometry in the main window's 336 x 32 field, its box, placeholder and hotkey plate.
TEST_F(SearchFieldTest, TheFieldDrawsItsBoxPlaceholderAndHotkeyPlate) {
  ItemSearchField& f = field();
  ASSERT_EQ(f.bounds(), (kui::Rect{0, 0, 336, 32}));
  EXPECT_EQ(f.searchButtonRect(), (kui::Rect{5, 3.5, 25, 25}));
  EXPECT_EQ(kestrun::ItemSearchFieldCell::textRectForBounds(f.bounds()), (kui::Rect{30, 8, 286, 25}));
  EXPECT_EQ(f.cancelButtonRect(), (kui::Rect{306, 3.5, 25, 25}));
  EXPECT_EQ(f.spinnerRect(), (kui::Rect{281, 6, 20, 20}));
  f.showSpinner();
  EXPECT_EQ(f.cell().spinner(), f.spinner()) << "one spinner";
  EXPECT_EQ(f.cell().spinner()->frame(), (kui::Rect{281, 6, 20, 20}));
  EXPECT_TRUE(f.cell().spinner()->isDisplayedWhenStopped());
  f.hideSpinner();

  // The box, the magnifier centred on the search button, the placeholder at the top left of the
  // rectangle the editor stands on (the field's own text rectangle starts at (4, 2)).
  const std::vector<std::string> plain = {
      "fill roundedRect((0.5, 0.5, 335, 31) radii 4 4 4 4) #FFFFFFFF",
      "save",
      "stroke roundedRect((0.5, 0.5, 335, 31) radii 4 4 4 4) #CED4D6FF width 1",
      "restore",
      "image search-magnifying-glass-icon from (0, 0, 16, 16) to (10, 8.5, 16, 16) opacity 1",
      "save",
      "clip rect(30, 8, 251, 23)",
      "translate(26, 6)",
      "text \"Search...\" at (4, 2, 63, 17.5) Helvetica Neue 14 w5 #CED4D6FF",
      "restore",
  };
  EXPECT_EQ(kestrun::drawn(f), plain);

  kui::NotificationCenter::defaultCenter().post(kestrun::KTShowHotkeyNotification);
  EXPECT_TRUE(f.cell().showHotkeyOverlay());
  std::vector<std::string> plate = plain;
  plate.insert(plate.end(), {
                                "fill roundedRect((6.5, 6.5, 323, 19) radii 2 2 2 2) #FFFFFFFF",
                                "stroke roundedRect((6.5, 6.5, 323, 19) radii 2 2 2 2) #9FA6A8FF width 1",
                                "text \"⌥F\" at (163, 8, 10, 12.5) Helvetica Neue 10 w5 #000000FF",
                            });
  EXPECT_EQ(kestrun::drawn(f), plate);
  kui::NotificationCenter::defaultCenter().post(kestrun::KTHideHotkeyNotification);
  EXPECT_FALSE(f.cell().showHotkeyOverlay());
  EXPECT_EQ(kestrun::drawn(f), plain);
}

}  // namespace
}  // namespace shell_test
