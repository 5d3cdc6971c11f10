// The signed-in user's first look around, from the signed-in profile: the main window opens on the
// inbox the first sync filled, counted as the server counts it; every place of the sidebar opens by a click on its row and by its
// digit with Ctrl; Ctrl held shows the digits in place of the icons until it is let go; a query
// typed into the search field lists what the program finds itself and reaches the server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/inbox/sidebar/sidebar_view_cell.h"
#include "e2e/support/end_to_end_test.h"
#include "e2e/support/sidebar_lines.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace e2e {
namespace {

using kestrun::SidebarViewCell;
using kestrun_run_test::waitUntil;
using kui::testing::Picture;

class PlacesAndSearchTest : public EndToEndTest {
 protected:
  // The program started on the signed-in profile; its main window's picture once it lists the
  // inbox with the inbox's row selected (its sidebar lines in lines_, the row in inbox_).
  std::optional<Picture> openOnTheInbox() {
    if (!startSignedIn()) return std::nullopt;
    program_ = launch();
    if (!program_) return std::nullopt;
    main_ = waitForMainWindow(*program_);
    if (!main_) return std::nullopt;
    return waitForPicture(*main_, [&](const Picture& picture) {
      lines_ = sidebarLines(picture);
      inbox_ = selectedLine(lines_);
      return inbox_ < lines_.size() && inboxListed(picture);
    });
  }

  // The picture once the sidebar shows the row of `line` selected; none after kWait.
  std::optional<Picture> waitForSelected(const SidebarLine& line) {
    return waitForPicture(*main_, [&](const Picture& picture) {
      const std::vector<SidebarLine> now = sidebarLines(picture);
      const size_t selected = selectedLine(now);
      return selected < now.size() &&
             std::abs(now[selected].middle() - line.middle()) < static_cast<int>(SidebarViewCell::kHeight / 2);
    });
  }

  // The places with a digit have an icon, in the digits' order from the inbox's 1 down to the
  // drafts' 7.
  std::vector<SidebarLine> digitPlaces() const {
    std::vector<SidebarLine> places;
    for (size_t i = inbox_; i < lines_.size() && places.size() < 7; ++i)
      if (lines_[i].withIcon) places.push_back(lines_[i]);
    return places;
  }

  std::unique_ptr<Program> program_;
  std::optional<TopLevel> main_;
  std::vector<SidebarLine> lines_;
  size_t inbox_ = 0;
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
    const std::optional<Picture> shown = waitForSelected(place);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(listColumn(*shown).compare(listColumn(*inbox), 0).matches()) << "the list still shows the inbox";
  }
  focus(*main_);
  for (size_t digit = 1; digit <= places.size(); ++digit) {
    SCOPED_TRACE(digit);
    key("ctrl+" + std::to_string(digit));
    ASSERT_TRUE(waitForSelected(places[digit - 1]));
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
    return column.crop(0, 0, column.width(), places.back().bottom + static_cast<int>(SidebarViewCell::kHeight / 2));
  };
  const Picture plain = rows(*inbox);
  focus(*main_);
  ASSERT_TRUE(kui::testing::xdotool({"keydown", "Control_L"}));
  const bool hinted =
      waitForPicture(*main_, [&](const Picture& picture) { return !rows(picture).compare(plain, 0).matches(); })
          .has_value();
  ASSERT_TRUE(kui::testing::xdotool({"keyup", "Control_L"}));
  EXPECT_TRUE(hinted) << "no digits while Ctrl is held";
  EXPECT_TRUE(waitForPicture(*main_, [&](const Picture& picture) { return rows(picture).compare(plain, 0).matches(); }))
      << "the digits stay once Ctrl is let go";
}

TEST_F(PlacesAndSearchTest, ATypedQueryListsLocalResultsAndReachesTheServer) {
  const std::optional<Picture> inbox = openOnTheInbox();
  ASSERT_TRUE(inbox);
  server_->ask(jsonette::Json::object{{"op", "record"}, {"on", true}});
  focus(*main_);
  key("slash");  // to the search field
  type("dentist");
  // What the program finds itself lists at once, in place of the inbox.
  EXPECT_TRUE(waitForPicture(*main_, [&](const Picture& picture) {
    return !listColumn(picture).compare(listColumn(*inbox), 0).matches();
  }));
  std::string asked;
  EXPECT_TRUE(waitUntil(
      [&] {
        asked.clear();
        const jsonette::Json received =
            server_->ask(jsonette::Json::object{{"op", "received"}, {"method", "SEARCH_QUERY"}});
        for (const jsonette::Json& params : received["params"].array_items())
          asked += params["query"].string_value() + ";";
        return asked.find("dentist") != std::string::npos;
      },
      kWait))
      << "the server was asked: " << asked;
}

}  // namespace
}  // namespace e2e
