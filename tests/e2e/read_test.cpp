// Reading a conversation as a user does, from the signed-in profile with the program on the inbox:
// a conversation of three unread e-mails, delivered by the server, is reached by keys that pass
// through another; its e-mails show expanded, each body drawn whole in a row as high as its page,
// and the server hears they are read, while the conversation passed through, left before the
// keyboard's delay, stays unread. A double click on an e-mail's header opens that e-mail in a
// window of its own. A body's remote picture is fetched from the server's resource side without a
// Referer, and the cookie its answer set is not sent by the next conversation's page. The same
// picture in a spam e-mail is never fetched. An attachment of any bytes downloads by a click on
// its card and saves through the file chooser, whole. A body of 20 MB shows its beginning under the
// program's notice, drawn for good, in the web process the conversation had, with the program and
// its web processes within their bound while it shows, and the program's memory back where it
// was once the conversation is left.
//
// Each body is framed by two bars of colours the program's own drawing never uses, so that the
// picture tells where a body begins and ends: a row cut short loses its last bar, or part of it,
// and a row of the wrong height moves the next e-mail away from the gap every other e-mail keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/bridge/triage_values.h"
#include "app/conversation/body_size_bound.h"
#include "app/conversation/email_thread_view_controller.h"
#include "app/conversation/fullbody/full_body_email_window.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/sidebar/sidebar_view_cell.h"
#include "app/shell/main_window_controller.h"
#include "e2e/support/end_to_end_test.h"
#include "e2e/support/inbox_rows.h"
#include "e2e/support/sidebar_lines.h"
#include "support/peak_resident.h"
#include "tests/app/conversation/gui/web_processes.h"
#include "tools/sync_server/base64.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace e2e {
namespace read_test {

using kestrun::EmailThreadViewController;
using kestrun::FullBodyEmailWindow;
using kestrun::InboxViewController;
using kestrun::MainWindowController;
using kestrun_run_test::waitUntil;
using kui::testing::Picture;

constexpr int kRowHeight = static_cast<int>(InboxViewController::kItemRowHeight);
constexpr int kListLeft = static_cast<int>(MainWindowController::kSearchFieldLeftMargin);
constexpr int kPaneLeft =
    static_cast<int>(MainWindowController::kSearchFieldLeftMargin + MainWindowController::kItemWidth);

constexpr char kSubject[] = "Lantern route for the night ride";
constexpr char kFromName[] = "Ines Okafor";
constexpr char kFromAddress[] = "ines.okafor@example.org";
// The bars' colours as the window's pictures hold them (alpha first), and their width in the page.
constexpr uint32_t kTopBar = 0xff00ffffu;
constexpr uint32_t kBottomBar = 0xffff00ffu;
// The last e-mail of a conversation has narrower bars, so that its own window tells it from the others.
constexpr int kBarWidth = 200;
constexpr int kLastBarWidth = 140;
constexpr int kBarsInkedAcross = kLastBarWidth * 2 / 3;

// An e-mail's body: its text between the two bars, and the remote picture when `picture` is given.
std::string body(const std::string& text, const std::string& picture = "", int barWidth = kBarWidth) {
  const std::string bar = "<div style=\"width:" + std::to_string(barWidth) + "px;height:6px;background:";
  std::string html = bar + "#00ffff\"></div><p>" + text + "</p>";
  if (!picture.empty()) html += "<img src=\"" + picture + "\" width=\"20\" height=\"10\">";
  return html + bar + "#ff00ff\"></div>";
}

// The spans of pixel rows where a bar of `colour` is drawn right of `left`, top first.
std::vector<std::pair<int, int>> bars(const Picture& picture, uint32_t colour, int left) {
  std::vector<std::pair<int, int>> spans;
  int top = -1;
  for (int y = 0; y <= picture.height(); ++y) {
    int inked = 0;
    for (int x = left; y < picture.height() && x < picture.width(); ++x) inked += picture.at(x, y) == colour;
    const bool bar = inked >= kBarsInkedAcross;
    if (bar && top < 0) top = y;
    if (!bar && top >= 0) {
      spans.emplace_back(top, y);
      top = -1;
    }
  }
  return spans;
}

// How many pixels of `colour` the picture's line `y` holds.
int inkedAcross(const Picture& picture, uint32_t colour, int y) {
  int inked = 0;
  for (int x = 0; x < picture.width(); ++x) inked += picture.at(x, y) == colour;
  return inked;
}

// Whether the picture shows `count` bodies whole right of `left`, one under another, each row as
// high as its body: the bars alternate, top first, all of one height, and every gap from a body's
// end to the next body's beginning is the same.
bool showsWholeBodies(const Picture& picture, size_t count, int left) {
  const auto tops = bars(picture, kTopBar, left), bottoms = bars(picture, kBottomBar, left);
  if (tops.size() != count || bottoms.size() != count) return false;
  const int barHeight = tops[0].second - tops[0].first;
  for (size_t i = 0; i < count; ++i) {
    if (tops[i].second - tops[i].first != barHeight || bottoms[i].second - bottoms[i].first != barHeight)
      return false;
    if (bottoms[i].first < tops[i].second) return false;
    if (i > 0 && (tops[i].first < bottoms[i - 1].second ||
                  tops[i].first - bottoms[i - 1].second != tops[1].first - bottoms[0].second))
      return false;
  }
  return true;
}

class ReadTest : public EndToEndTest {
 protected:
  // Sets the cookie the server's pictures answer with.
  void setPictureCookie(const std::string& cookie) {
    const jsonette::Json set = server_->ask(jsonette::Json::object{{"op", "picture_cookie"}, {"value", cookie}});
    EXPECT_EQ(set["ok"], jsonette::Json(true)) << set.dump();
  }

  // Waits until the selection's plate stands on inbox row `row` (0 the top one).
  bool waitForSelectionOnRow(int row) {
    return waitForPicture(*main_, [&](const Picture& now) {
      const auto plates = selectedRowPlates(now);
      return plates.size() == 1 && plates.front().first == firstRow_ + row * kRowHeight;
    }).has_value();
  }

  // The e-mails of the conversation the server has been told are read.
  std::set<std::string> readAtTheServer(const std::string& itemID) const {
    const jsonette::Json received =
        server_->ask(jsonette::Json::object{{"op", "received"}, {"method", "EMAIL_UPDATE"}});
    std::set<std::string> read;
    for (const jsonette::Json& update : received["params"].array_items()) {
      const jsonette::Json& doc = update["doc"];
      if (doc["p_id"].string_value() == itemID && doc["read"].int_value() == 1)
        read.insert(doc["_id"].string_value());
    }
    return read;
  }

  // Puts a picture named `name` in the server's pictures folder; its URL on the resource side.
  std::string remotePicture(const std::string& name) {
    const std::string pictures = serverDirectory_ + "/zero-inbox";
    std::filesystem::create_directories(pictures);
    EXPECT_TRUE(std::ofstream(pictures + "/" + name, std::ios::binary) << "\xff\xd8\xff");
    const jsonette::Json address = server_->ask(jsonette::Json::object{{"op", "address"}});
    return "https://127.0.0.1:" + std::to_string(address["resource_port"].int_value()) + "/kestrun-zero-inbox/" +
           name;
  }

  // Delivers an unread e-mail of `html` to the sample mailbox, into conversation `itemID` (a new one
  // when empty), the conversation then in `state`; the conversation's id, empty (the test failed)
  // when the server refused.
  std::string deliver(const std::string& html, const std::string& itemID = "",
                      int32_t state = kestrun::toInt(kestrun::ItemState::Inbox),
                      const jsonette::Json::object& extra = {},
                      std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    jsonette::Json::object mail{{"op", "deliver"},          {"account_id", kGmailSample.accountID},
                                {"from_name", kFromName},   {"from_address", kFromAddress},
                                {"subject", kSubject},      {"html", html},
                                {"state", state}};
    if (!itemID.empty()) mail["item_id"] = itemID;
    mail.insert(extra.begin(), extra.end());
    const jsonette::Json delivered = server_->ask(mail, wait);
    EXPECT_FALSE(delivered["item_id"].string_value().empty()) << delivered.dump();
    return delivered["item_id"].string_value();
  }

  // The requests for the remote picture `name` the server's resource side got, as their headers.
  std::vector<jsonette::Json> pictureFetches(const std::string& name) const {
    const jsonette::Json answer = server_->ask(jsonette::Json::object{{"op", "picture_fetches"}});
    EXPECT_EQ(answer["ok"], jsonette::Json(true)) << answer.dump();
    std::vector<jsonette::Json> fetches;
    for (const jsonette::Json& fetch : answer["fetches"].array_items())
      if (fetch["name"].string_value() == name) fetches.push_back(fetch["headers"]);
    return fetches;
  }

  int firstRow_ = 0;
};

TEST_F(ReadTest, UnreadMailOpensExpandedIsMarkedReadAfterTheDelayAndOpensInItsOwnWindow) {
  const std::optional<Picture> before = openOnTheInboxFirstRowSelected(firstRow_);
  ASSERT_TRUE(before);
  const std::string pictureURL = remotePicture("read-probe.jpg");

  // A conversation to pass through, then the one to read, over it; the selection stays where it
  // was, now on the third row.
  const std::string passedID = deliver(body("Passed on the way up."));
  ASSERT_FALSE(passedID.empty());
  ASSERT_TRUE(waitForSelectionOnRow(1)) << "the first delivered conversation did not take the top row";
  const std::string itemID = deliver(body("Meet at the bridge at nine."));
  ASSERT_FALSE(itemID.empty());
  ASSERT_EQ(deliver(body("Bring the red lantern.", pictureURL), itemID), itemID);
  // The last body runs over several lines, so that a row as high as a guess from its text, not
  // from its page, is caught too.
  ASSERT_EQ(deliver(body("The route map is attached below.<br>North by the mill,<br>east at the ford,<br>"
                         "then up the hill to the old lantern post.",
                         "", kLastBarWidth),
                    itemID),
            itemID);
  ASSERT_TRUE(waitForSelectionOnRow(2)) << "the conversation to read did not take the top row";

  // Two Ups in one go, both queued before the program handles the first: the conversation passed
  // through is left long before the keyboard's read delay of
  // EmailThreadViewController::kKeyboardReadDelay; the one landed on is read once it has passed.
  focus(*main_);
  EXPECT_TRUE(kui::testing::xdotool({"key", "--clearmodifiers", "--delay", "50", "Up", "Up"}));
  const std::optional<Picture> opened =
      waitForPicture(*main_, [](const Picture& now) { return showsWholeBodies(now, 3, kPaneLeft); });
  ASSERT_TRUE(opened) << "the three unread e-mails do not all show expanded, their bodies whole";
  std::set<std::string> read;
  EXPECT_TRUE(waitUntil([&] { return (read = readAtTheServer(itemID)).size() == 3; }, kWait))
      << "the server was told " << read.size() << " of the three e-mails are read";
  EXPECT_TRUE(readAtTheServer(passedID).empty())
      << "the conversation passed through was marked read, before the keyboard's delay of "
      << EmailThreadViewController::kKeyboardReadDelay << " s";
  EXPECT_TRUE(waitUntil([&] { return !pictureFetches("read-probe.jpg").empty(); }, kWait))
      << "the body's remote picture was never fetched";

  // A double click on the last e-mail's header opens it in a window of its own, which shows its
  // body whole. The header ends on the line drawn across the row above the body.
  const auto tops = bars(*opened, kTopBar, kPaneLeft);
  int line = tops.back().first - 1;
  auto isLine = [&](int y) {
    int inked = 0;
    for (int x = kPaneLeft; x < opened->width(); ++x) inked += opened->at(x, y) != kWhitePixel;
    return inked >= (opened->width() - kPaneLeft) / 2;
  };
  while (line > tops.back().first - kRowHeight * 2 && !isLine(line)) --line;
  ASSERT_TRUE(isLine(line)) << "no line under the last e-mail's header";
  EXPECT_TRUE(kui::testing::xdotool({"mousemove", "--sync", "--window", std::to_string(main_->id),
                                     std::to_string(kPaneLeft + (opened->width() - kPaneLeft) / 2),
                                     std::to_string(line - 6), "click", "--repeat", "2", "--delay", "80", "1"}));
  movePointerAway();
  const std::optional<TopLevel> window = waitForWindow(*program_, [](const TopLevel& shown) {
    return shown.width == static_cast<int>(FullBodyEmailWindow::kWidth);
  });
  ASSERT_TRUE(window) << "the double click opened no window of the e-mail";
  // The last e-mail's, told by its narrower bars.
  EXPECT_TRUE(waitForPicture(*window, [](const Picture& now) {
    if (!showsWholeBodies(now, 1, 0)) return false;
    const int top = bars(now, kTopBar, 0).front().first;
    return inkedAcross(now, kTopBar, top) == kLastBarWidth;
  })) << "the e-mail's window does not show the last e-mail's body whole";
}

// A body of 20 MB: the conversation shows its beginning under the program's notice (its own colour
// in the picture), drawn within the wait and never blank again over the next minute, in the web
// process the program had ready (at most one more starts meanwhile, the next conversation's); its
// web processes stay under 1.5 GB while it shows, and 10 s after the conversation is left the
// program holds within 50 MB of what it held before opening it. The figures are printed. The web
// processes are the engine's own, their size meaningful in every build; the program's is not
// where a sanitizer's allocator keeps what is freed, and there its bound is not checked.
TEST_F(ReadTest, AHugeBodyShowsItsBeginningInOneWebProcessWithinItsMemoryBounds) {
  constexpr size_t kMB = 1024 * 1024;
  constexpr uint32_t kNoticePixel = 0xfffff4d6u;  // the notice's ground, alpha first
  // A look at the processes and the window's picture costs the two CPUs that the program shares
  // with the test; a loop of web processes each lived seconds, blanking the body as long.
  constexpr auto kLookEvery = std::chrono::milliseconds(250);
  const std::optional<Picture> inbox = openOnTheInboxFirstRowSelected(firstRow_);
  ASSERT_TRUE(inbox);
  std::string huge = body("The start of a very long newsletter.");
  const std::string block =
      "<table style=\"width:100%;border-collapse:collapse\"><tr><td style=\"padding:4px;border:1px solid #ccc\">"
      "Item</td><td style=\"padding:4px;border:1px solid #ccc\">A line of a long newsletter, with some words to "
      "lay out and a <a href=\"https://example.org/\">link</a>.</td></tr></table><p>Paragraph of plain text that "
      "goes on for a while so that the page has text to wrap across the width of the view, again and again.</p>\n";
  while (huge.size() < 20 * kMB) huge += block;
  ASSERT_GT(huge.size(), kestrun::kMaxInlineBodyBytes);
  // The server stores and pushes 20 MB before it answers.
  ASSERT_FALSE(
      deliver(huge, "", kestrun::toInt(kestrun::ItemState::Inbox), {}, std::chrono::seconds(120)).empty());
  // Its arrival takes a while: the list shows it on its top row, the selection one row down.
  ASSERT_TRUE(waitUntil(
      [&] {
        const std::optional<Picture> now = display_->picture(main_->id);
        if (!now) return false;
        const auto plates = selectedRowPlates(*now);
        return plates.size() == 1 && plates.front().first == firstRow_ + kRowHeight;
      },
      std::chrono::seconds(180)))
      << "the huge conversation did not take the top row";

  const pid_t program = program_->pid();
  const std::set<int> before = kestrun_test::webProcesses(program);
  const size_t held = kestrun_test::residentBytes(program);
  focus(*main_);
  key("Up");
  movePointerAway();

  // A minute from the opening: the web processes started for it, the peaks, and whether the
  // notice, once drawn, ever went.
  std::set<int> started;
  size_t programPeak = 0, webPeak = 0;
  bool drawn = false, blankAfterDrawn = false;
  const auto opened = std::chrono::steady_clock::now();
  auto lastLook = opened - kLookEvery;
  std::chrono::duration<double> drawnAfter{};
  waitUntil(
      [&] {
        const auto at = std::chrono::steady_clock::now();
        if (at - opened > std::chrono::seconds(60)) return true;
        if (at - lastLook < kLookEvery) return false;
        lastLook = at;
        size_t web = 0;
        for (int pid : kestrun_test::webProcesses(program)) {
          if (before.count(pid) == 0) started.insert(pid);
          web += kestrun_test::residentBytes(pid);
        }
        webPeak = std::max(webPeak, web);
        programPeak = std::max(programPeak, kestrun_test::residentBytes(program));
        if (const std::optional<Picture> now = display_->picture(main_->id)) {
          int notice = 0;
          for (int y = 0; y < now->height(); ++y) notice += now->at(kPaneLeft + now->width() / 4, y) == kNoticePixel;
          if (notice > 0 && !drawn) drawnAfter = at - opened;
          blankAfterDrawn = blankAfterDrawn || (drawn && notice == 0);
          drawn = drawn || notice > 0;
        }
        return false;
      },
      std::chrono::seconds(90));
  // Kept for a developer to look at.
  if (const std::optional<Picture> shown = display_->picture(main_->id)) kui::testing::savePicture(*shown, "huge-body");
  EXPECT_TRUE(drawn) << "the body's beginning and its notice were never drawn";
  EXPECT_FALSE(blankAfterDrawn) << "the body went blank after it was drawn";
  EXPECT_LE(started.size(), 1u) << "web processes started for the huge body";
  EXPECT_LT(webPeak, 1536 * kMB) << "the web processes' peak";
  std::printf("huge body: drawn after %.1f s, %zu web processes started, the program %zu MB (from %zu MB), the "
              "web processes %zu MB at most\n",
              drawnAfter.count(), started.size(), programPeak / kMB, held / kMB, webPeak / kMB);

  // Left for the conversation below it; 10 s later the program holds about what it held before.
  key("Down");
  ASSERT_TRUE(waitForSelectionOnRow(1)) << "the conversation below was not selected";
  if (!kestrun_test::kResidentSizeIsMeaningful) return;
  waitUntil([] { return false; }, std::chrono::seconds(10));
  const size_t after = kestrun_test::residentBytes(program);
  EXPECT_LT(after, held + 50 * kMB) << "the program holds " << after / kMB << " MB 10 s after leaving, "
                                    << held / kMB << " MB before opening";
  std::printf("huge body: the program %zu MB 10 s after leaving\n", after / kMB);
}

// A body's remote picture is fetched as by a page that sends no Referer and keeps no cookie from
// one conversation to the next: the cookie the first fetch's answer set is not sent by the second.
TEST_F(ReadTest, RemotePicturesAreFetchedWithNoRefererAndNoKeptCookie) {
  ASSERT_TRUE(openOnTheInboxFirstRowSelected(firstRow_));
  setPictureCookie("lantern-probe=1");
  const std::string pictureURL = remotePicture("cookie-probe.jpg");
  std::vector<jsonette::Json> fetches;
  for (const char* text : {"The first look at the map.", "The second look at the map."}) {
    const size_t fetchedBefore = fetches.size();
    ASSERT_FALSE(deliver(body(text, pictureURL)).empty());
    ASSERT_TRUE(waitForSelectionOnRow(1)) << "the delivered conversation did not take the top row";
    focus(*main_);
    key("Up");
    ASSERT_TRUE(waitForSelectionOnRow(0)) << text;
    ASSERT_TRUE(waitUntil([&] { return (fetches = pictureFetches("cookie-probe.jpg")).size() > fetchedBefore; },
                          kWait))
        << "the remote picture was not fetched for: " << text;
  }
  for (const jsonette::Json& headers : fetches) {
    EXPECT_TRUE(headers["cookie"].is_null()) << headers.dump();
    EXPECT_TRUE(headers["referer"].is_null()) << headers.dump();
  }
}


// Spam shows nothing remote: its e-mail's body is drawn whole, and its picture is never asked for,
// since fetching it would tell the sender the address reads its mail.
TEST_F(ReadTest, SpamMailFetchesNoRemotePicture) {
  const std::optional<Picture> inbox = openOnTheInboxFirstRowSelected(firstRow_);
  ASSERT_TRUE(inbox);
  ASSERT_FALSE(deliver(body("You have won a lantern.", remotePicture("spam-probe.jpg")), "",
                       kestrun::toInt(kestrun::ItemState::Spam))
                   .empty());

  // Spam, without an icon, follows the trash, the fifth place with one from the inbox down.
  const std::vector<SidebarLine> lines = sidebarLines(*inbox);
  size_t spam = selectedLine(lines), withIcon = 0;
  while (spam < lines.size() && withIcon < 5) withIcon += lines[spam++].withIcon;
  ASSERT_LT(spam, lines.size()) << describe(lines);
  ASSERT_FALSE(lines[spam].withIcon) << describe(lines);
  click(*main_, sidebarLeft() + static_cast<int>(kestrun::SidebarViewCell::kTextX) + 8, lines[spam].middle());
  ASSERT_TRUE(waitForPicture(*main_, [&](const Picture& now) {
    const std::vector<SidebarLine> shown = sidebarLines(now);
    const size_t selected = selectedLine(shown);
    // The list draws nothing until the place's rows are in.
    return selected < shown.size() &&
           std::abs(shown[selected].middle() - lines[spam].middle()) <
               static_cast<int>(kestrun::SidebarViewCell::kHeight / 2) &&
           listedLines(now) > 0;
  })) << "the spam place is not selected, or lists nothing";

  // Its newest conversation, the delivered one, stands first; a click opens it.
  click(*main_, kListLeft + kRowHeight / 2, firstRow_ + kRowHeight / 2);
  movePointerAway();
  ASSERT_TRUE(waitForPicture(*main_, [](const Picture& now) { return showsWholeBodies(now, 1, kPaneLeft); }))
      << "the spam e-mail's body is not shown whole";
  EXPECT_TRUE(pictureFetches("spam-probe.jpg").empty()) << "a spam e-mail's remote picture was fetched";
}


// An attachment downloads by a click on its card, into the program's caches in its profile, the
// attachment's bytes whole; its card's Save then copies it where the file chooser is told.
TEST_F(ReadTest, AnAttachmentDownloadsByAClickAndSaves) {
  const std::optional<Picture> before = openOnTheInboxFirstRowSelected(firstRow_);
  ASSERT_TRUE(before);
  // Bytes a careless save path loses: NUL, both line ends, bytes that are not UTF-8, all values.
  const std::string name = "night-ride-route.bin";
  std::string content;
  for (int leg = 1; leg <= 40; ++leg) content += "leg " + std::to_string(leg) + ": north\r\n\n";
  for (int byte = 0; byte < 256; ++byte) content += static_cast<char>(byte);
  content += std::string("\0\xff\xfe\0", 4);
  ASSERT_FALSE(deliver(body("The route is attached."), "", kestrun::toInt(kestrun::ItemState::Inbox),
                       {{"attachment_name", name},
                        {"attachment_type", "application/octet-stream"},
                        {"attachment_base64", sync_server::base64(content)}})
                   .empty());
  ASSERT_TRUE(waitForSelectionOnRow(1)) << "the delivered conversation did not take the top row";
  focus(*main_);
  key("Up");
  const std::optional<Picture> opened =
      waitForPicture(*main_, [](const Picture& now) { return showsWholeBodies(now, 1, kPaneLeft); });
  ASSERT_TRUE(opened) << "the e-mail's body is not shown whole";

  // The card stands under the body's end: the first ink below the bottom bar, in its columns.
  const std::pair<int, int> end = bars(*opened, kBottomBar, kPaneLeft).front();
  int barLeft = kPaneLeft;
  while (opened->at(barLeft, end.first) != kBottomBar) ++barLeft;
  int cardTop = end.second;
  auto inked = [&](int y) {
    for (int x = barLeft; x < barLeft + kBarWidth; ++x)
      if (opened->at(x, y) != kWhitePixel) return true;
    return false;
  };
  while (cardTop < opened->height() && !inked(cardTop)) ++cardTop;
  ASSERT_LT(cardTop, opened->height()) << "no attachment's card under the body";
  EXPECT_TRUE(kui::testing::xdotool({"mousemove", "--sync", "--window", std::to_string(main_->id),
                                     std::to_string(barLeft + kBarWidth / 2), std::to_string(cardTop + 8),
                                     "click", "1", "mousemove", "10000", "10000"}));

  std::string found;
  EXPECT_TRUE(waitUntil(
      [&] {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(profile_)) {
          if (entry.path().filename() != name) continue;
          std::ifstream in(entry.path(), std::ios::binary);
          found.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
          if (found == content) return true;
        }
        return false;
      },
      kWait))
      << "no whole download of the attachment in the profile; last read " << found.size() << " bytes";

  // Downloaded, the card offers its actions, three buttons at its right end: Open, Save, Preview.
  // The card's own ground parts them, on its middle line.
  std::vector<std::pair<int, int>> buttons;
  int middle = 0;
  const std::optional<Picture> done = waitForPicture(*main_, [&](const Picture& now) {
    int cardBottom = cardTop;
    while (cardBottom < now.height() && now.at(barLeft + kBarWidth / 2, cardBottom) != kWhitePixel) ++cardBottom;
    middle = (cardTop + cardBottom) / 2;
    const uint32_t ground = now.at(barLeft + kBarWidth / 2, cardTop + 2);
    // From the card's right end leftwards: a button's right edge, where the ground ends, and its
    // left edge, where the ground comes again.
    buttons.clear();
    int x = now.width() - 1;
    while (x > barLeft && now.at(x, middle) != ground) --x;
    while (x > barLeft && buttons.size() < 3) {
      while (x > barLeft && now.at(x, middle) == ground) --x;
      const int right = x;
      while (x > barLeft && now.at(x, middle) != ground) --x;
      buttons.emplace_back(x + 1, right);
    }
    return buttons.size() == 3 && x > barLeft;
  });
  ASSERT_TRUE(done) << "the downloaded attachment's card shows no three buttons";

  // Save asks where, in the desktop's file chooser, whose name field takes a whole path.
  const std::string saved = dir_.file("saved-route.bin");
  EXPECT_TRUE(kui::testing::xdotool({"mousemove", "--sync", "--window", std::to_string(main_->id),
                                     std::to_string((buttons[1].first + buttons[1].second) / 2),
                                     std::to_string(middle), "click", "1", "mousemove", "10000", "10000"}));
  const std::optional<TopLevel> chooser =
      waitForWindow(*program_, [&](const TopLevel& window) { return window.id != main_->id; });
  ASSERT_TRUE(chooser) << "Save showed no file chooser";
  focus(*chooser);
  key("ctrl+a");
  type(saved);
  key("Return");
  EXPECT_TRUE(waitUntil(
      [&] {
        std::ifstream in(saved, std::ios::binary);
        found.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return found == content;
      },
      kWait))
      << "the saved file holds " << found.size() << " bytes, not the attachment's " << content.size();
}

}  // namespace read_test
}  // namespace e2e
