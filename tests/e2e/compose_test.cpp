// Composing as a user does it, from the signed-in profile with the program on the inbox:
//
// - A new message (Ctrl+N): part of a known contact's name typed in To and the completion taken
//   with Return (a token), the subject typed after Tab and the body after Return, the sender moved
//   to the account's alias by a click on the window's title, a file of the test's attached through
//   the attach button and the desktop's file chooser (its location typed), and Send clicked. The
//   server receives the message with the contact's full address, the alias as sender, the text,
//   and the file under its name with its bytes.
// - A message closed unsent is kept as a draft at the server; the drafts (Ctrl+7) open it again in
//   a compose window that shows its subject.
//
// The alias comes from the server (its control), as one the user added on another device: the
// program hears of it while it runs, as it would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/compose/compose_view_controls.h"
#include "app/compose/compose_window.h"
#include "app/compose/contact/contact_dropdown_window_controller.h"
#include "app/controls/kt_window.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/shell/main_window_controller.h"
#include "e2e/support/end_to_end_test.h"
#include "e2e/support/inbox_rows.h"
#include "tools/sync_server/base64.h"
#include "ui/kit/testing/gtk/picture.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace e2e {
namespace compose_test {

using kestrun::ComposeViewControls;
using kestrun::ComposeWindow;
using kestrun::ContactDropdownWindowController;
using kestrun::KTWindow;
using kestrun_run_test::waitUntil;
using kui::testing::Picture;

constexpr int kRowHeight = static_cast<int>(kestrun::InboxViewController::kItemRowHeight);
constexpr int kListLeft = static_cast<int>(kestrun::MainWindowController::kSearchFieldLeftMargin);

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

// The least a typed character changes of a picture.
constexpr size_t kInkPerCharacter = 6;
// How far under the subject's separator the message's first line is drawn, at most.
constexpr int kLineBand = 40;

// The compose window's bar under the message: its buttons (no picture of theirs is 32 high) and
// the insets above and below them.
constexpr int kBarHeight = 2 * static_cast<int>(ComposeViewControls::kButtonInset) + 32;

// The middle of what the bar of a compose window's picture inks in the quarter of its width on the
// left (the attach button) or on the right (send); none when nothing is inked there. The bar's
// separator, a line across it, is not a button.
std::optional<std::pair<int, int>> barButton(const Picture& picture, bool right) {
  const int quarter = picture.width() / 4;
  const int left = right ? picture.width() - quarter : 0;
  int top = picture.height(), bottom = -1, first = picture.width(), last = -1;
  for (int y = picture.height() - kBarHeight; y < picture.height(); ++y) {
    int inked = 0, from = picture.width(), to = -1;
    for (int x = left; x < left + quarter; ++x) {
      if (picture.at(x, y) == kWhitePixel) continue;
      ++inked;
      from = std::min(from, x);
      to = std::max(to, x);
    }
    if (inked == 0 || inked > quarter * 3 / 4) continue;
    top = std::min(top, y);
    bottom = y;
    first = std::min(first, from);
    last = std::max(last, to);
  }
  if (bottom < 0) return std::nullopt;
  return std::pair{(first + last) / 2, (top + bottom) / 2};
}

// The part of a compose window's picture under its title bar, where the message is.
Picture message(const Picture& picture) {
  const int top = picture.height() - static_cast<int>(ComposeWindow::kContentSize.height);
  return picture.crop(0, top, picture.width(), picture.height() - top);
}

// The rows just under each line drawn across a compose window's picture under its title bar (the
// separators under To and under the subject), top first.
std::vector<int> underSeparators(const Picture& area) {
  std::vector<int> under;
  bool onLine = false;
  for (int y = 0; y < area.height(); ++y) {
    int inked = 0;
    for (int x = 0; x < area.width(); ++x) inked += area.at(x, y) != kWhitePixel;
    const bool line = inked > area.width() / 2;
    if (!line && onLine) under.push_back(y);
    onLine = line;
  }
  return under;
}

// The first line of the message in a compose window's picture: under the subject's separator.
Picture firstLine(const Picture& picture) {
  const Picture area = message(picture);
  const std::vector<int> under = underSeparators(area);
  if (under.size() < 2) return area.crop(0, 0, 1, 1);
  return area.crop(0, under[1], area.width(), std::min(kLineBand, area.height() - under[1]));
}

// The subject's row in a compose window's picture: between the separators under To and under it.
Picture subjectRow(const Picture& picture) {
  const Picture area = message(picture);
  const std::vector<int> under = underSeparators(area);
  if (under.size() < 2) return area.crop(0, 0, 1, 1);
  return area.crop(0, under[0], area.width(), under[1] - under[0]);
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
  // Whether the program shows a window that answers `wanted`.
  bool shows(const std::function<bool(const TopLevel&)>& wanted) {
    for (const TopLevel& window : display_->shown(program_->pid()))
      if (wanted(window)) return true;
    return false;
  }
  bool waitUntilGone(const TopLevel& window) {
    return waitUntil([&] { return !shows([&](const TopLevel& w) { return w.id == window.id; }); }, kWait);
  }

  // Clicks the compose window's title, which moves the message to the next sender; true once the
  // title shows another.
  bool clickTitle(const TopLevel& compose) {
    const std::optional<Picture> before = waitForPicture(compose, [](const Picture&) { return true; });
    if (!before) return false;
    const int barTop = compose.height - static_cast<int>(ComposeWindow::kContentSize.height + KTWindow::kTitleBarHeight);
    const Picture titleBefore = before->crop(0, barTop, before->width(), static_cast<int>(KTWindow::kTitleBarHeight));
    click(compose, compose.width / 2,
          barTop + static_cast<int>(KTWindow::kTitleBarHeight / 2 + ComposeWindow::kTitleLowered));
    movePointerAway();
    return waitForPicture(compose, [&](const Picture& now) {
             return !now.crop(0, barTop, now.width(), static_cast<int>(KTWindow::kTitleBarHeight))
                         .compare(titleBefore, 0)
                         .matches();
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
  const jsonette::Json alias = server_->ask(jsonette::Json::object{{"op", "add_alias"},
                                                                   {"user_id", kMaya.uid},
                                                                   {"account_id", kGmailSample.accountID},
                                                                   {"address", kAlias}});
  ASSERT_EQ(alias["ok"], jsonette::Json(true)) << alias.dump();
  const std::string file = dir_.file(kFileName);
  std::ofstream(file, std::ios::binary) << kFileBytes;

  focus(*main_);
  key("ctrl+n");
  const std::optional<TopLevel> compose = waitForComposeWindow();
  ASSERT_TRUE(compose);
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
  // Return goes on to the message, whose first line shows the caret once the editor has the keys.
  const std::optional<Picture> inSubject = waitForPicture(*compose, [](const Picture&) { return true; });
  ASSERT_TRUE(inSubject);
  key("Return");
  ASSERT_TRUE(waitForPicture(*compose, [&](const Picture& now) {
    return !firstLine(now).compare(firstLine(*inSubject), 0).matches();
  })) << "the message did not take the keys";
  type(kBody);
  ASSERT_TRUE(clickTitle(*compose)) << "the title did not change with the sender";

  // The attach button opens the file chooser; its location is typed.
  const std::optional<Picture> before = waitForPicture(*compose, [](const Picture&) { return true; });
  ASSERT_TRUE(before);
  ASSERT_TRUE(clickBarButton(*compose, false));
  const std::optional<TopLevel> chooser =
      waitForWindow(*program_, [&](const TopLevel& window) { return window.transientFor == compose->id; });
  ASSERT_TRUE(chooser);
  ASSERT_TRUE(waitForPicture(*chooser, [](const Picture&) { return true; }));
  focus(*chooser);
  key("ctrl+l");
  type(file);
  key("Return");
  ASSERT_TRUE(waitUntilGone(*chooser)) << "the file chooser stayed";
  ASSERT_TRUE(waitForPicture(*compose, [&](const Picture& now) {
    return message(now).compare(message(*before), 0).differingPixels > 0;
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

  // The file went with it, whole.
  jsonette::Json uploads;
  EXPECT_TRUE(waitUntil(
      [&] {
        uploads = server_->ask(jsonette::Json::object{{"op", "uploads"}, {"account_id", kGmailSample.accountID}});
        for (const jsonette::Json& upload : uploads["uploads"].array_items())
          if (upload["email_id"] == mail["_id"]) return true;
        return false;
      },
      kWait))
      << uploads.dump();
  ASSERT_EQ(uploads["uploads"].array_items().size(), 1u);
  const jsonette::Json& upload = uploads["uploads"][0];
  EXPECT_EQ(upload["name"], jsonette::Json(kFileName));
  EXPECT_EQ(sync_server::unbase64(upload["content_base64"].string_value()), kFileBytes);
}

// Closed unsent, the message is kept as a draft at the server; the drafts open it again.
TEST_F(ComposeTest, AMessageClosedUnsentReopensFromTheDrafts) {
  ASSERT_TRUE(openOnTheInbox());
  focus(*main_);
  key("ctrl+n");
  const std::optional<TopLevel> compose = waitForComposeWindow();
  ASSERT_TRUE(compose);
  key("Tab");
  type(kDraftSubject);
  const std::optional<Picture> inSubject = waitForPicture(*compose, [](const Picture&) { return true; });
  ASSERT_TRUE(inSubject);
  key("Return");
  // The subject as the window shows it once the message has the keys.
  const std::optional<Picture> typed = waitForPicture(*compose, [&](const Picture& now) {
    return !firstLine(now).compare(firstLine(*inSubject), 0).matches();
  });
  ASSERT_TRUE(typed) << "the message did not take the keys";
  type(kDraftBody);
  // The user sees the text in the window before closing it.
  ASSERT_TRUE(waitForPicture(*compose, [&](const Picture& now) {
    return firstLine(now).compare(firstLine(*typed), 0).differingPixels >= kInkPerCharacter * sizeof kDraftBody;
  })) << "the body does not show as typed";

  // The window's close button: the draft is saved at the server with what was typed.
  ASSERT_TRUE(display_->askToClose(compose->id));
  ASSERT_TRUE(waitUntilGone(*compose)) << "the window stayed";
  jsonette::Json draft;
  ASSERT_TRUE(waitUntil(
      [&] {
        draft = savedDraft(kDraftSubject);
        return !draft.is_null() && draft.dump().find(kDraftBody) != std::string::npos;
      },
      kWait))
      << "no draft with the body at the server; last: " << draft.dump();

  // The drafts list it; opened, it shows in a compose window again, its subject drawn there as it
  // was.
  const std::optional<Picture> inbox = waitForPicture(*main_, inboxListed);
  ASSERT_TRUE(inbox);
  focus(*main_);
  key("ctrl+7");
  ASSERT_TRUE(waitUntil(
      [&] {
        const std::optional<Picture> now = display_->picture(main_->id);
        return now && !listColumn(*now).compare(listColumn(*inbox), 0).matches();
      },
      kWait))
      << "the drafts are not listed";
  click(*main_, kListLeft + kRowHeight / 2, firstRow_ + kRowHeight / 2);
  movePointerAway();
  const std::optional<TopLevel> reopened = waitForComposeWindow();
  ASSERT_TRUE(reopened) << "the draft did not open";
  EXPECT_TRUE(waitForPicture(*reopened, [&](const Picture& now) {
    return subjectRow(now).compare(subjectRow(*typed), 0).matches();
  })) << "the reopened window does not show the draft's subject";
}

}  // namespace compose_test
}  // namespace e2e
