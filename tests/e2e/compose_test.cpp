// Composing as a user does it, from the signed-in profile with the program on the inbox:
//
// - A new message (Ctrl+N): part of a known contact's name typed in To and the completion taken
//   with Return (a token), the subject typed after Tab and the body after Return, the sender moved
//   to the account's alias by a click on the window's title, a file of the test's attached through
//   the attach button and the desktop's file chooser (its location typed), and Send clicked. The
//   server receives the message with the contact's full address, the alias as sender, the text,
//   and the file under its name with its bytes.
// - A message closed unsent is kept as a draft at the server; the drafts (Ctrl+7) open it again in
//   a compose window that shows its subject and its text.
//
// The alias comes from the server (its control), as one the user added on another device: the
// program hears of it while it runs, as it would.
//
// - A mailto link handed to the running program, as a desktop hands it: a second run of the
//   program with the link ends by itself, and the first one opens a compose window addressed and
//   titled as the link says; sent, it reaches the server with that recipient and subject. A second
//   run with no link ends by itself too, with 0 only once the first one took its request to come
//   forward (whether a window manager then raises the window is the desktop's, not seen here). The
//   runs meet on the test's own session bus (every test runs in a display and a bus of its own).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/compose/compose_window.h"
#include "app/compose/contact/contact_dropdown_window_controller.h"
#include "app/controls/kt_window.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/item_cell_view.h"
#include "app/shell/main_window_controller.h"
#include "e2e/support/end_to_end_test.h"
#include "e2e/support/inbox_rows.h"
#include "tools/sync_server/base64.h"
#include "ui/kit/testing/gtk/picture.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace e2e {
namespace compose_test {

using kestrun::ComposeWindow;
using kestrun::ContactDropdownWindowController;
using kestrun::KTWindow;
using kestrun_run_test::waitUntil;
using kui::testing::Picture;

constexpr int kRowHeight = static_cast<int>(kestrun::InboxViewController::kItemRowHeight);
constexpr int kListLeft = static_cast<int>(kestrun::MainWindowController::kSearchFieldLeftMargin);
constexpr int kTextLeft = static_cast<int>(kestrun::ItemCellView::kTextLeft);

// A contact of the sample mailbox, found by part of the name.
constexpr char kContactTyped[] = "priya";
constexpr char kContactAddress[] = "priya.raman@northwind-labs.example";
constexpr char kAlias[] = "maya@alias.example";
constexpr char kSubject[] = "Quarry walk";
constexpr char kBody[] = "See you at the gate at ten.";
constexpr char kDraftSubject[] = "Notes for the ridge path";
constexpr char kDraftBody[] = "Bring the long rope.";
constexpr char kFileName[] = "route-notes.txt";
constexpr char kFileBytes[] = "ridge, saddle, quarry\n";
// The link a desktop hands over, and what it asks for.
constexpr char kLink[] = "mailto:someone@example.org?subject=Hello";
constexpr char kLinkAddress[] = "someone@example.org";
constexpr char kLinkSubject[] = "Hello";

bool anyPicture(const Picture&) { return true; }

// The part of a compose window's picture under its title bar, where the message is.
Picture message(const Picture& picture) {
  const int top = picture.height() - static_cast<int>(ComposeWindow::kContentSize.height);
  return picture.crop(0, top, picture.width(), picture.height() - top);
}

// Where the title bar of a compose window's picture begins.
int titleBarTop(const Picture& picture) {
  return picture.height() - static_cast<int>(ComposeWindow::kContentSize.height + KTWindow::kTitleBarHeight);
}

// The title control's part of a compose window's picture: the title and, when there is a choice of
// sender, the sender's address under it.
Picture titleOf(const Picture& picture) {
  const int inset = static_cast<int>(ComposeWindow::kTitleInsetX);
  return picture.crop(inset, titleBarTop(picture), picture.width() - 2 * inset,
                      static_cast<int>(KTWindow::kTitleBarHeight));
}

// The rows of a compose window's message (of message()) just under the lines drawn across it: under
// To, under the subject, and the bar's at the bottom. None when the picture does not show them.
// Until a new window's first frame its picture is what the screen showed there before (on a busy
// machine, the main window's rows): the list's lines run across its column only, and its selected
// row and the sidebar's ink almost the whole width but in a band. A line here is thin and inked over
// nine tenths of the width, as the message's run from margin to margin.
struct MessageRows {
  int subject;
  int body;
  int bar;
};
std::optional<MessageRows> messageRows(const Picture& area) {
  constexpr int kThickestLine = 3;  // rows
  std::vector<int> under;
  int run = 0;  // rows of the line above `y`
  for (int y = 0; y < area.height(); ++y) {
    int inked = 0;
    for (int x = 0; x < area.width(); ++x) inked += area.at(x, y) != kWhitePixel;
    if (inked * 10 > area.width() * 9) {
      ++run;
      continue;
    }
    if (run > 0 && run <= kThickestLine) under.push_back(y);
    run = 0;
  }
  if (under.size() < 3) return std::nullopt;
  return MessageRows{under[0], under[1], under.back()};
}

// Whether a compose window's picture shows the window's own drawing: its message's lines.
bool drawnMessage(const Picture& picture) { return messageRows(message(picture)).has_value(); }

// The subject's row in a compose window's picture, with the line under it.
std::optional<Picture> subjectRow(const Picture& picture) {
  const Picture area = message(picture);
  const std::optional<MessageRows> rows = messageRows(area);
  if (!rows) return std::nullopt;
  return area.crop(0, rows->subject, area.width(), rows->body - rows->subject);
}

// The message's text in a compose window's picture: between the subject's line and the bar's.
std::optional<Picture> body(const Picture& picture) {
  const Picture area = message(picture);
  const std::optional<MessageRows> rows = messageRows(area);
  if (!rows) return std::nullopt;
  return area.crop(0, rows->body, area.width(), rows->bar - 1 - rows->body);
}

// The height of the first line `area` inks: its first run of rows holding ink (the body's first
// line, above the signature and anything after it).
int firstLineHeight(const Picture& area) {
  int height = 0;
  for (int y = 0; y < area.height(); ++y) {
    bool inked = false;
    for (int x = 0; x < area.width() && !inked; ++x) inked = area.at(x, y) != kWhitePixel;
    if (inked) {
      ++height;
    } else if (height > 0) {
      break;
    }
  }
  return height;
}

// The middle of what the bar of a compose window's picture (under its line) inks in the quarter of
// its width on the left (the attach button) or on the right (send), in the picture's coordinates;
// none when the bar is not found or nothing is inked there.
std::optional<std::pair<int, int>> barButton(const Picture& picture, bool right) {
  const Picture area = message(picture);
  const std::optional<MessageRows> rows = messageRows(area);
  if (!rows) return std::nullopt;
  const int quarter = area.width() / 4;
  const int left = right ? area.width() - quarter : 0;
  int top = area.height(), bottom = -1, first = area.width(), last = -1;
  for (int y = rows->bar; y < area.height(); ++y) {
    for (int x = left; x < left + quarter; ++x) {
      if (area.at(x, y) == kWhitePixel) continue;
      top = std::min(top, y);
      bottom = y;
      first = std::min(first, x);
      last = std::max(last, x);
    }
  }
  if (bottom < 0) return std::nullopt;
  return std::pair{(first + last) / 2, picture.height() - area.height() + (top + bottom) / 2};
}

class ComposeTest : public EndToEndTest {
 protected:
  // The program on the inbox, the server keeping what it sends.
  bool openOnTheInbox() { return openOnTheInboxFirstRowSelected(firstRow_).has_value(); }

  // A compose window of the program's that is not the main window nor `other`: as wide as a compose
  // window opens.
  std::optional<TopLevel> waitForComposeWindow(WindowId other = 0) {
    return waitForWindow(*program_, [&](const TopLevel& window) {
      return window.id != main_->id && window.id != other &&
             window.width == static_cast<int>(ComposeWindow::kContentSize.width);
    });
  }
  // Ctrl+N in the main window: the new compose window once it is drawn and has the keyboard, with
  // its picture; none (the test failed) otherwise.
  std::optional<std::pair<TopLevel, Picture>> openNewMessage(WindowId other = 0) {
    focus(*main_);
    key("ctrl+n");
    const std::optional<TopLevel> compose = waitForComposeWindow(other);
    if (!compose) return std::nullopt;
    const std::optional<Picture> drawn = waitForPicture(*compose, drawnMessage);
    if (!drawn) return std::nullopt;
    focus(*compose);
    return std::pair{*compose, *drawn};
  }
  // Whether the program shows a window that answers `wanted`.
  bool shows(const std::function<bool(const TopLevel&)>& wanted) {
    for (const TopLevel& window : display_->shown(program_->pid()))
      if (wanted(window)) return true;
    return false;
  }
  bool waitUntilGone(const TopLevel& window) {
    return waitUntil([&] { return !shows([&](const TopLevel& w) { return w.id == window.id; }); }, kWait);
  }
  // Closes the window with its close button; true once it is gone.
  bool closeWindow(const TopLevel& window) { return display_->askToClose(window.id) && waitUntilGone(window); }

  // A new compose window that offers another sender than the one whose title is `oneSender`: the
  // program knows of the alias once the server has told it, and a window takes the senders there
  // are when it opens, so windows that still show one sender are closed and another opened.
  std::optional<TopLevel> openNewMessageWithAChoiceOfSender(const Picture& oneSender) {
    std::optional<TopLevel> offered;
    WindowId last = 0;
    waitUntil(
        [&] {
          const std::optional<std::pair<TopLevel, Picture>> opened = openNewMessage(last);
          if (!opened) return true;
          if (!titleOf(opened->second).compare(oneSender, 0).matches()) {
            offered = opened->first;
            return true;
          }
          last = opened->first.id;
          return !closeWindow(opened->first);
        },
        kWait);
    return offered;
  }

  // Clicks the compose window's title, which moves the message to the next sender; true once the
  // title shows another.
  bool clickTitle(const TopLevel& compose) {
    const std::optional<Picture> before = waitForPicture(compose, drawnMessage);
    if (!before) return false;
    click(compose, compose.width / 2,
          titleBarTop(*before) + static_cast<int>(KTWindow::kTitleBarHeight / 2 + ComposeWindow::kTitleLowered));
    movePointerAway();
    return waitForPicture(compose, [&](const Picture& now) {
             return !titleOf(now).compare(titleOf(*before), 0).matches();
           }).has_value();
  }

  // Clicks one of the bar's buttons of the compose window.
  bool clickBarButton(const TopLevel& compose, bool right) {
    const std::optional<Picture> shown = waitForPicture(compose, [&](const Picture& picture) {
      return barButton(picture, right).has_value();
    });
    if (!shown) return false;
    const auto [x, y] = *barButton(*shown, right);
    click(compose, x, y);
    movePointerAway();
    return true;
  }

  // The e-mails the program has sent so far ("doc" of each EMAIL_SAVE), the last one with
  // `subject`; null while there is none.
  jsonette::Json sent(const std::string& subject) const {
    const jsonette::Json received =
        server_->ask(jsonette::Json::object{{"op", "received"}, {"method", "EMAIL_SAVE"}});
    jsonette::Json found;
    for (const jsonette::Json& params : received["params"].array_items())
      if (params["doc"]["subject"].string_value() == subject) found = params["doc"];
    return found;
  }
  // The last draft the program saved at the server with `subject` (the "data" of its
  // USER_ITEM_SAVE); null while there is none.
  jsonette::Json savedDraft(const std::string& subject) const {
    const jsonette::Json received =
        server_->ask(jsonette::Json::object{{"op", "received"}, {"method", "USER_ITEM_SAVE"}});
    jsonette::Json found;
    for (const jsonette::Json& params : received["params"].array_items())
      if (params["data"]["subject"].string_value() == subject) found = params["data"];
    return found;
  }

  // Where the list's first row stood on the inbox; the other places list from there too.
  int firstRow_ = 0;
};

TEST_F(ComposeTest, ANewMessageToACompletedContactFromTheAliasWithAFileIsSent) {
  ASSERT_TRUE(openOnTheInbox());
  const std::string file = dir_.file(kFileName);
  std::ofstream(file, std::ios::binary) << kFileBytes;
  // The title of a window with the account's one sender, before the alias is added.
  const std::optional<std::pair<TopLevel, Picture>> single = openNewMessage();
  ASSERT_TRUE(single);
  const Picture oneSender = titleOf(single->second);
  ASSERT_TRUE(closeWindow(single->first)) << "the empty window stayed";

  const jsonette::Json alias = server_->ask(jsonette::Json::object{{"op", "add_alias"},
                                                                   {"user_id", kMaya.uid},
                                                                   {"account_id", kGmailSample.accountID},
                                                                   {"address", kAlias}});
  ASSERT_EQ(alias["ok"], jsonette::Json(true)) << alias.dump();
  const std::optional<TopLevel> compose = openNewMessageWithAChoiceOfSender(oneSender);
  ASSERT_TRUE(compose) << "no new message offered the alias as sender";

  // The completion list opens under To with the contact; Return takes it as a token.
  type(kContactTyped);
  auto completion = [&](const TopLevel& window) {
    // The list's width, and the margin its window keeps around it for the shadow.
    const int width = static_cast<int>(ContactDropdownWindowController::kWidth);
    return window.width >= width && window.width <= width + static_cast<int>(ContactDropdownWindowController::kListMargin);
  };
  ASSERT_TRUE(waitForWindow(*program_, completion)) << "no completion for \"" << kContactTyped << "\"";
  key("Return");
  ASSERT_TRUE(waitUntil([&] { return !shows(completion); }, kWait)) << "the completion stayed";
  key("Tab");
  type(kSubject);
  // Return goes on to the message, whose text shows the caret once the editor has the keys.
  const std::optional<Picture> inSubject = waitForPicture(*compose, drawnMessage);
  ASSERT_TRUE(inSubject && body(*inSubject)) << "no message area in the compose window";
  key("Return");
  ASSERT_TRUE(waitForPicture(*compose, [&](const Picture& now) {
    const std::optional<Picture> text = body(now);
    return text && !text->compare(*body(*inSubject), 0).matches();
  })) << "the message did not take the keys";
  type(kBody);
  ASSERT_TRUE(clickTitle(*compose)) << "the title did not change with the sender";

  // The attach button opens the file chooser; its location is typed.
  const std::optional<Picture> before = waitForPicture(*compose, drawnMessage);
  ASSERT_TRUE(before && body(*before));
  // The typed line's height: a caret blinking on it changes no row outside it.
  const int lineHeight = firstLineHeight(*body(*before));
  ASSERT_GT(lineHeight, 0) << "the body does not show";
  ASSERT_TRUE(clickBarButton(*compose, false));
  const std::optional<TopLevel> chooser =
      waitForWindow(*program_, [&](const TopLevel& window) { return window.transientFor == compose->id; });
  ASSERT_TRUE(chooser);
  ASSERT_TRUE(waitForPicture(*chooser, anyPicture));
  focus(*chooser);
  key("ctrl+l");
  type(file);
  key("Return");
  ASSERT_TRUE(waitUntilGone(*chooser)) << "the file chooser stayed";
  ASSERT_TRUE(waitForPicture(*compose, [&](const Picture& now) {
    const std::pair<int, int> rows = differingRows(message(now), message(*before));
    return rows.second - rows.first + 1 > lineHeight;
  })) << "the attachment did not show";

  ASSERT_TRUE(clickBarButton(*compose, true));
  EXPECT_TRUE(waitUntilGone(*compose)) << "the window stayed after Send";
  jsonette::Json mail;
  ASSERT_TRUE(waitUntil([&] { return !(mail = sent(kSubject)).is_null(); }, kWait)) << "nothing sent";
  EXPECT_EQ(mail["from"]["address"], jsonette::Json(kAlias));
  ASSERT_EQ(mail["to"].array_items().size(), 1u) << mail["to"].dump();
  EXPECT_EQ(mail["to"][0]["address"], jsonette::Json(kContactAddress));
  EXPECT_EQ(mail["cc"].array_items().size() + mail["bcc"].array_items().size(), 0u);
  EXPECT_NE(mail["conversation"].string_value().find(kBody), std::string::npos) << "the body is not sent";

  // The file went with it, whole, and nothing else was uploaded.
  jsonette::Json uploads;
  jsonette::Json upload;
  EXPECT_TRUE(waitUntil(
      [&] {
        uploads = server_->ask(jsonette::Json::object{{"op", "uploads"}, {"account_id", kGmailSample.accountID}});
        for (const jsonette::Json& each : uploads["uploads"].array_items())
          if (each["email_id"] == mail["_id"]) upload = each;
        return !upload.is_null();
      },
      kWait))
      << uploads.dump();
  EXPECT_EQ(uploads["uploads"].array_items().size(), 1u) << uploads.dump();
  EXPECT_EQ(upload["name"], jsonette::Json(kFileName));
  EXPECT_EQ(sync_server::unbase64(upload["content_base64"].string_value()), kFileBytes);
}

// Closed unsent, the message is kept as a draft at the server; the drafts open it again.
TEST_F(ComposeTest, AMessageClosedUnsentReopensFromTheDrafts) {
  ASSERT_TRUE(openOnTheInbox());
  const std::optional<std::pair<TopLevel, Picture>> opened = openNewMessage();
  ASSERT_TRUE(opened);
  const TopLevel& compose = opened->first;
  key("Tab");
  type(kDraftSubject);
  const std::optional<Picture> inSubject = waitForPicture(compose, drawnMessage);
  ASSERT_TRUE(inSubject && body(*inSubject)) << "no message area in the compose window";
  key("Return");
  // The subject as the window shows it once the message has the keys.
  const std::optional<Picture> typed = waitForPicture(compose, [&](const Picture& now) {
    const std::optional<Picture> text = body(now);
    return text && !text->compare(*body(*inSubject), 0).matches();
  });
  ASSERT_TRUE(typed) << "the message did not take the keys";
  type(kDraftBody);
  // The user sees the text in the window before closing it.
  const std::optional<Picture> written = waitForPicture(compose, [&](const Picture& now) {
    const std::optional<Picture> text = body(now);
    return text && showsTyped(*text, *body(*typed), kDraftBody);
  });
  ASSERT_TRUE(written) << "the body does not show as typed";
  const Picture writtenBody = *body(*written);

  // The window's close button: the draft is saved at the server with what was typed.
  ASSERT_TRUE(closeWindow(compose)) << "the window stayed";
  jsonette::Json draft;
  ASSERT_TRUE(waitUntil(
      [&] {
        draft = savedDraft(kDraftSubject);
        return !draft.is_null() && draft.dump().find(kDraftBody) != std::string::npos;
      },
      kWait))
      << "no draft with the body at the server; last: " << draft.dump();

  // The drafts list it, newest first, so at the top; opened, it shows in a compose window again,
  // its subject and its text drawn there as they were.
  const std::optional<Picture> inbox = waitForPicture(*main_, inboxListed);
  ASSERT_TRUE(inbox);
  focus(*main_);
  key("ctrl+7");
  // Between the two places the list draws nothing for a moment.
  ASSERT_TRUE(waitForPicture(*main_, [&](const Picture& now) {
    return !listColumn(now).compare(listColumn(*inbox), 0).matches() && listedLines(now) > 0;
  })) << "the drafts are not listed";
  click(*main_, kListLeft + kTextLeft, firstRow_ + kRowHeight / 2);
  movePointerAway();
  const std::optional<TopLevel> reopened = waitForComposeWindow();
  ASSERT_TRUE(reopened) << "the draft did not open";
  EXPECT_TRUE(waitForPicture(*reopened, [&](const Picture& now) {
    const std::optional<Picture> subject = subjectRow(now);
    return subject && subject->compare(*subjectRow(*typed), 0).matches();
  })) << "the reopened window does not show the draft's subject";
  // Its text as it was, but for a caret in either picture: one pixel wide, no taller than the line.
  const size_t carets = 2 * static_cast<size_t>(firstLineHeight(writtenBody));
  EXPECT_TRUE(waitForPicture(*reopened, [&](const Picture& now) {
    const std::optional<Picture> text = body(now);
    return text && text->compare(writtenBody, 0).differingPixels <= carets;
  })) << "the reopened window does not show the draft's text";
}

// A second run with a link hands it to the running program and ends; the link's compose window is
// sent as the link addressed and titled it.
TEST_F(ComposeTest, AMailtoLinkHandedToTheRunningProgramOpensAMessageThatSends) {
  ASSERT_TRUE(openOnTheInbox());
  // With nothing to hand over a second run only asks the first to come forward, and ends once the
  // first one has answered.
  const std::unique_ptr<Program> bare = launch();
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->process.waitExit(kWait), std::optional<int>(0))
      << "a second run without a link did not end by itself:\n"
      << kestrun_run_test::readFile(bare->output);

  const std::unique_ptr<Program> second = launch({kLink});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->process.waitExit(kWait), std::optional<int>(0))
      << "the second run did not end by itself:\n"
      << kestrun_run_test::readFile(second->output);
  const std::optional<TopLevel> compose = waitForComposeWindow();
  ASSERT_TRUE(compose) << "the link opened no compose window";
  EXPECT_TRUE(program_->process.running()) << "the first run ended";

  ASSERT_TRUE(clickBarButton(*compose, true));
  EXPECT_TRUE(waitUntilGone(*compose)) << "the window stayed after Send";
  jsonette::Json mail;
  ASSERT_TRUE(waitUntil([&] { return !(mail = sent(kLinkSubject)).is_null(); }, kWait)) << "nothing sent";
  ASSERT_EQ(mail["to"].array_items().size(), 1u) << mail["to"].dump();
  EXPECT_EQ(mail["to"][0]["address"], jsonette::Json(kLinkAddress));
  EXPECT_EQ(mail["cc"].array_items().size() + mail["bcc"].array_items().size(), 0u);
}

}  // namespace compose_test
}  // namespace e2e
