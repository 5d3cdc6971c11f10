// The signed-in user's first look around, from the signed-in profile: the main window opens on the
// inbox the first sync filled, counted as the server counts it; every place of the sidebar opens by
// a click on its row and by its digit with Ctrl; Ctrl held shows the digits in place of the icons
// until it is let go; a query typed into the search field lists what the program finds itself, then
// what the server's search finds that the program does not hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/sidebar/sidebar_view_cell.h"
#include "e2e/support/end_to_end_test.h"
#include "e2e/support/sidebar_lines.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace e2e {
namespace {

using kestrun::SidebarViewCell;
using kestrun_run_test::waitUntil;
using kui::testing::Picture;

constexpr double kSearchRowHeight = kestrun::InboxViewController::kItemRowHeight;

class PlacesAndSearchTest : public EndToEndTest {
 protected:
  // The program started on the signed-in profile; its main window's picture once it lists the
  // inbox with the inbox's row selected (its sidebar lines in lines_, the row in inbox_).
  std::optional<Picture> openOnTheInbox() {
    if (!startSignedIn() || !launchToMainWindow()) return std::nullopt;
    return waitForPicture(*main_, [&](const Picture& picture) {
      lines_ = sidebarLines(picture);
      inbox_ = selectedLine(lines_);
      return inbox_ < lines_.size() && inboxListed(picture);
    });
  }

  // The picture once the sidebar shows the row of `line` selected and the list answers `listed`;
  // none after kWait.
  std::optional<Picture> waitForSelected(const SidebarLine& line,
                                         const std::function<bool(const Picture&)>& listed) {
    return waitForPicture(*main_, [&](const Picture& picture) {
      const std::vector<SidebarLine> now = sidebarLines(picture);
      const size_t selected = selectedLine(now);
      return selected < now.size() &&
             std::abs(now[selected].middle() - line.middle()) <
                 static_cast<int>(SidebarViewCell::kHeight / 2) &&
             listed(picture);
    });
  }
  // Whether the list shows something else than the inbox's, for `picture`.
  auto notTheInbox(const Picture& inbox) const {
    return [column = listColumn(inbox)](const Picture& picture) {
      return !listColumn(picture).compare(column, 0).matches();
    };
  }

  // Replaces the search field's text with `query`; then the list once the server was asked for
  // it and the list answers `listed`.
  std::optional<Picture> search(const std::string& query, const std::function<bool(const Picture&)>& listed) {
    if (!query_.empty()) {
      EXPECT_TRUE(kui::testing::xdotool({"key", "--repeat", std::to_string(query_.size()), "BackSpace"}));
    }
    type(query);
    query_ = query;
    std::string asked;
    EXPECT_TRUE(waitUntil(
        [&] {
          asked.clear();
          const jsonette::Json received =
              server_->ask(jsonette::Json::object{{"op", "received"}, {"method", "SEARCH_QUERY"}});
          for (const jsonette::Json& params : received["params"].array_items())
            asked += params["query"].string_value() + ";";
          return asked.find(query + ";") != std::string::npos;
        },
        kWait))
        << "the server was asked: " << asked;
    return waitForPicture(*main_, listed);
  }

  // The places with a digit have an icon, in the digits' order from the inbox's 1 down to the
  // drafts' 7.
  std::vector<SidebarLine> digitPlaces() const {
    std::vector<SidebarLine> places;
    for (size_t i = inbox_; i < lines_.size() && places.size() < 7; ++i)
      if (lines_[i].withIcon) places.push_back(lines_[i]);
    return places;
  }

  std::vector<SidebarLine> lines_;
  size_t inbox_ = 0;
  std::string query_;  // in the search field
};

// The inbox's count, which its sidebar row and the window's title show, is the server's: the
// sample mailbox's conversations in the inbox.
TEST_F(PlacesAndSearchTest, TheInboxCountsTheSampleInbox) {
  ASSERT_TRUE(openOnTheInbox());
  const jsonette::Json states =
      server_->ask(jsonette::Json::object{{"op", "item_states"}, {"account_id", kGmailSample.accountID}});
  const std::string expected = "(" + std::to_string(states["states"]["2"].int_value()) + ")";
  ASSERT_NE(expected, "(0)");
  std::string title;
  EXPECT_TRUE(waitUntil(
      [&] {
        for (const TopLevel& window : display_->shown(program_->pid()))
          if (window.id == main_->id) title = window.title;
        return title.ends_with(expected);
      },
      kWait))
      << "the title reads \"" << title << "\", the server's inbox " << expected;
}

TEST_F(PlacesAndSearchTest, EveryPlaceOpensByAClickAndByItsDigit) {
  const std::optional<Picture> inbox = openOnTheInbox();
  ASSERT_TRUE(inbox);
  // Spam, without an icon or a digit, follows the trash (the fifth).
  const std::vector<SidebarLine> places = digitPlaces();
  ASSERT_EQ(places.size(), 7u) << describe(lines_);
  size_t spam = inbox_;
  while (spam < lines_.size() && lines_[spam].top <= places[4].top) ++spam;
  ASSERT_LT(spam, lines_.size());
  ASSERT_FALSE(lines_[spam].withIcon) << describe(lines_);

  std::vector<SidebarLine> clicked(places.begin() + 1, places.end());
  clicked.push_back(lines_[spam]);
  for (const SidebarLine& place : clicked) {
    SCOPED_TRACE(testing::Message() << "the row at " << place.top);
    click(*main_, sidebarLeft() + static_cast<int>(SidebarViewCell::kTextX) + 8, place.middle());
    ASSERT_TRUE(waitForSelected(place, notTheInbox(*inbox)))
        << "the row not selected, or the list still the inbox";
  }
  focus(*main_);
  for (size_t digit = 1; digit <= places.size(); ++digit) {
    SCOPED_TRACE(digit);
    key("ctrl+" + std::to_string(digit));
    ASSERT_TRUE(
        waitForSelected(places[digit - 1], digit == 1 ? std::function(inboxListed) : notTheInbox(*inbox)));
  }
}

TEST_F(PlacesAndSearchTest, CtrlHeldShowsTheDigitsUntilLetGo) {
  const std::optional<Picture> inbox = openOnTheInbox();
  ASSERT_TRUE(inbox);
  const std::vector<SidebarLine> places = digitPlaces();
  ASSERT_EQ(places.size(), 7u) << describe(lines_);
  // The places' rows, down to the drafts'; the sync status below them changes by itself.
  auto rows = [&](const Picture& picture) {
    const Picture column = sidebarColumn(picture);
    const int top = panesTop(picture);
    return column.crop(0, top, column.width(),
                       places.back().bottom + static_cast<int>(SidebarViewCell::kHeight / 2) - top);
  };
  // As the window shows them with the keyboard, which may change how it draws.
  focus(*main_);
  const std::optional<Picture> focused = waitForPicture(*main_, [](const Picture&) { return true; });
  ASSERT_TRUE(focused);
  const Picture plain = rows(*focused);
  ASSERT_TRUE(kui::testing::xdotool({"keydown", "Control_L"}));
  const bool hinted = waitForPicture(*main_, [&](const Picture& picture) {
                        return !rows(picture).compare(plain, 0).matches();
                      }).has_value();
  ASSERT_TRUE(kui::testing::xdotool({"keyup", "Control_L"}));
  EXPECT_TRUE(hinted) << "no digits while Ctrl is held";
  EXPECT_TRUE(waitForPicture(*main_, [&](const Picture& picture) {
    return rows(picture).compare(plain, 0).matches();
  })) << "the digits stay once Ctrl is let go";
}

// The search lists what the program holds itself as the user types, and what the server's search
// finds once it answers: a conversation the server holds but has not told the program of is listed
// though nothing the program holds matches it.
TEST_F(PlacesAndSearchTest, ATypedQueryListsLocalResultsThenTheServers) {
  const std::optional<Picture> inbox = openOnTheInbox();
  ASSERT_TRUE(inbox);
  const jsonette::Json quiet = server_->ask(jsonette::Json::object{{"op", "deliver"},
                                                                   {"account_id", kGmailSample.accountID},
                                                                   {"from_name", "Lena Hoff"},
                                                                   {"from_address", "lena.hoff@example.net"},
                                                                   {"subject", "The quokka photographs"},
                                                                   {"html", "<p>Here they are.</p>"},
                                                                   {"announce", false}});
  ASSERT_TRUE(quiet["ok"].bool_value()) << quiet.dump();
  server_->ask(jsonette::Json::object{{"op", "record"}, {"on", true}});
  focus(*main_);
  key("slash");  // to the search field

  // A query that matches nothing, here or at the server, empties the list.
  const std::optional<Picture> none = search("zyzzyva", [&](const Picture& picture) {
    return notTheInbox(*inbox)(picture) && listedLines(picture) < static_cast<int>(kSearchRowHeight / 2);
  });
  ASSERT_TRUE(none) << "the list not emptied";
  // The sample's conversations about the dentist, which the program holds.
  const std::optional<Picture> held = search("dentist", [&](const Picture& picture) {
    return notTheInbox(*inbox)(picture) && inboxListed(picture);
  });
  EXPECT_TRUE(held) << "no conversations listed for a query the program's own store answers";
  // Only the server's search finds the quokka: its conversation is listed once the server answered.
  const std::optional<Picture> found = search("quokka", [&](const Picture& picture) {
    return listedLines(picture) >= listedLines(*none) + static_cast<int>(kSearchRowHeight / 4);
  });
  EXPECT_TRUE(found) << "the server's result not listed";
}

}  // namespace
}  // namespace e2e
