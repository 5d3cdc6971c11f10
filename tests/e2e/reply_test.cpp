// Replying and forwarding as a user does it, from the signed-in profile, on a conversation the
// server has just delivered: "r" starts an inline reply in the conversation, typed text and
// Ctrl+Return send it; the server takes the reply into the conversation's thread and the
// conversation shows it. A second inline reply pops out into a compose window with its draft; what
// is typed there goes in from the first letter, and closing the window brings the reply back into
// the conversation with it. "f" opens a compose window forwarding the e-mail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>
#include <optional>
#include <string>

#include "app/bridge/triage_values.h"
#include "app/compose/compose_cell_view.h"
#include "app/compose/compose_view.h"
#include "app/compose/compose_window.h"
#include "app/controls/labels.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/conversation/email_thread_view_controller.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/item_cell_view.h"
#include "app/shell/main_window_controller.h"
#include "e2e/support/drawn_text.h"
#include "e2e/support/end_to_end_test.h"
#include "e2e/support/inbox_rows.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace e2e {
namespace reply_test {

using kestrun::ComposeCellView;
using kestrun::ComposeWindow;
using kestrun::EmailThreadViewController;
using kestrun::InboxViewController;
using kestrun::MainWindowController;
using kestrun::PellavineColor;
using kestrun::PellavineFont;
using kestrun_run_test::waitUntil;
using kui::testing::Picture;

constexpr int kRowHeight = static_cast<int>(InboxViewController::kItemRowHeight);
constexpr int kListLeft = static_cast<int>(MainWindowController::kSearchFieldLeftMargin);
constexpr int kRowWidth = static_cast<int>(kestrun::ItemCellView::kContentWidth);
// Text drawn on white against the same on the selected row's lightest grey: no pixel moves by more
// than the two grounds differ.
const int kGroundTolerance = static_cast<int>(
    std::ceil(255 * (1 - std::min({PellavineColor::kestrunLightestGrayColor().red,
                                   PellavineColor::kestrunLightestGrayColor().green,
                                   PellavineColor::kestrunLightestGrayColor().blue}))));

// The delivered mail, from someone whose address is none of the sample mailboxes'.
constexpr char kSubject[] = "Lantern repair at the boathouse";
constexpr char kFromName[] = "Tomas Veld";
constexpr char kFromAddress[] = "tomas.veld@example.org";
constexpr char kHTML[] = "<p>The lantern over the boathouse door is broken again. Can you look at it?</p>";

// What the user writes: words found in no sample mail.
constexpr char kReplyText[] = "Bring the copper wire on Saturday";
constexpr char kDraftText[] = "The ladder stays in the shed";
// Typed in the popped-out window: a word that lacks its first letter is no word of it.
constexpr char kPoppedText[] = "Wednesday suits the glazier";

// Whether `part` stands in `picture` within `area`, no channel of a pixel off by more than `tolerance`.
bool showsPartAlike(const Picture& picture, const Picture& part, kui::Rect area, int tolerance) {
  const int fromX = std::max(0, static_cast<int>(area.origin.x)), fromY = std::max(0, static_cast<int>(area.origin.y));
  const int toX = std::min(picture.width() - part.width(), static_cast<int>(area.maxX()));
  const int toY = std::min(picture.height() - part.height(), static_cast<int>(area.maxY()));
  for (int y = fromY; y <= toY; ++y) {
    for (int x = fromX; x <= toX; ++x) {
      if (picture.crop(x, y, part.width(), part.height()).compare(part, tolerance).matches()) return true;
    }
  }
  return false;
}

// The text drawn in `font` and `color` as the application's labels draw it, at its own width.
std::optional<Picture> drawnLine(const std::string& text, const kui::Font& font, const kui::Color& color) {
  if (!kui::testing::installRealBackend()) return std::nullopt;
  return drawnText(text, font, color, kestrun::KTLabel::boundingRectFromString(text, font, 0).size);
}

class ReplyTest : public EndToEndTest {
 protected:
  // The program on the signed-in profile with the inbox listed; then the server delivers the mail,
  // which takes the top row, and a click opens it: the conversation's header shows its subject.
  // The delivered conversation's id, or "" (the test failed).
  std::string openTheDeliveredConversation() {
    if (!openOnTheInboxFirstRowSelected(firstRow_)) return "";
    const std::optional<Picture> header =
        drawnLine(kSubject, PellavineFont::h1(), PellavineColor::kestrunDarkestGrayColor());
    if (!header) {
      ADD_FAILURE() << "the subject could not be drawn";
      return "";
    }
    const jsonette::Json delivered = server_->ask(jsonette::Json::object{{"op", "deliver"},
                                                                         {"account_id", kGmailSample.accountID},
                                                                         {"from_name", kFromName},
                                                                         {"from_address", kFromAddress},
                                                                         {"subject", kSubject},
                                                                         {"html", kHTML}});
    const std::string itemID = delivered["item_id"].string_value();
    if (itemID.empty()) {
      ADD_FAILURE() << "the server did not deliver: " << delivered.dump();
      return "";
    }
    // The selected row moves a row down when the new conversation takes the top.
    if (!waitForPicture(*main_, [&](const Picture& now) {
          const auto plates = selectedRowPlates(now);
          return plates.size() == 1 && plates.front().first == firstRow_ + kRowHeight;
        }))
      return "";
    click(*main_, kListLeft + kRowHeight / 2, firstRow_ + kRowHeight / 2);
    movePointerAway();
    if (!waitForPicture(*main_, [&](const Picture& now) {
          const auto plates = selectedRowPlates(now);
          return plates.size() == 1 && plates.front().first == firstRow_ && showsPart(now, *header, paneArea(now));
        }))
      return "";
    return itemID;
  }

  // Right of the list: the conversation.
  kui::Rect paneArea(const Picture& picture) const {
    const double left = kListLeft + MainWindowController::kItemWidth;
    const double top = firstRow_ - InboxViewController::kHeaderRowHeight;
    return kui::Rect(left, top, picture.width() - left, picture.height() - top);
  }

  // The params of every request of `method` the server has received since recording began.
  std::vector<jsonette::Json> received(const std::string& method) const {
    return server_->ask(jsonette::Json::object{{"op", "received"}, {"method", method}})["params"].array_items();
  }

  // The first request of `method` since `after` of them that answers `wanted`, within kWait.
  std::optional<jsonette::Json> waitForRequest(const std::string& method, size_t after,
                                               const std::function<bool(const jsonette::Json&)>& wanted) {
    std::optional<jsonette::Json> found;
    waitUntil(
        [&] {
          const std::vector<jsonette::Json> all = received(method);
          for (size_t i = after; i < all.size(); ++i) {
            if (wanted(all[i])) {
              found = all[i];
              return true;
            }
          }
          return false;
        },
        kWait);
    return found;
  }

  // A compose window of the program, once one shows: a window as wide as a compose window's content.
  std::optional<TopLevel> waitForComposeWindow() {
    return waitForWindow(*program_, [&](const TopLevel& window) {
      return window.id != main_->id && window.width == static_cast<int>(ComposeWindow::kContentSize.width);
    });
  }

  // Presses "r" on the open conversation: a stub of the reply is saved at once, and saved again
  // once its editor is made; then the editor takes the keyboard, and the card stands still. The
  // draft's id, or none (the test failed).
  std::optional<std::string> startInlineReply(const std::string& itemID) {
    const size_t before = received("USER_ITEM_SAVE").size();
    focus(*main_);
    key("r");
    std::string draftID;
    const auto reply = [&](const jsonette::Json& params) {
      return params["data"]["item_id"].string_value() == itemID &&
             params["data"]["draft_type"].int_value() == kestrun::email_send_type::kReply;
    };
    const std::optional<jsonette::Json> stub = waitForRequest("USER_ITEM_SAVE", before, reply);
    if (!stub) {
      ADD_FAILURE() << "no reply's draft was saved";
      return std::nullopt;
    }
    draftID = (*stub)["_id"].string_value();
    if (!waitForRequest("USER_ITEM_SAVE", before, [&](const jsonette::Json& params) {
          return params["_id"].string_value() == draftID && params["version"].dump() != (*stub)["version"].dump();
        })) {
      ADD_FAILURE() << "the reply's draft was not saved again";
      return std::nullopt;
    }
    if (!waitForPicture(*main_, [&](const Picture& now) { return replyCard(now).has_value(); })) return std::nullopt;
    return draftID;
  }

  // Waits until the server's last save of the draft holds every one of `texts`; false after kWait.
  bool waitForDraft(const std::string& draftID, const std::vector<std::string>& texts) {
    std::string content;
    if (waitUntil(
            [&] {
              for (const jsonette::Json& params : received("USER_ITEM_SAVE"))
                if (params["_id"].string_value() == draftID) content = params["data"]["content"].string_value();
              for (const std::string& text : texts)
                if (content.find(text) == std::string::npos) return false;
              return true;
            },
            kWait))
      return true;
    ADD_FAILURE() << "the draft holds " << content;
    return false;
  }

  // The card of the inline reply in the conversation, as the rounded border its cell draws in light
  // grey from the cell's top: no e-mail's card of the conversation here is as tall. Found by its
  // right side, a run of that grey down a column of the pane; none when no run is as tall.
  std::optional<kui::Rect> replyCard(const Picture& picture) const {
    const kui::Color& grey = PellavineColor::kestrunLightGrayColor();
    const uint32_t border = 0xff000000u | static_cast<uint32_t>(std::lround(grey.red * 255)) << 16 |
                            static_cast<uint32_t>(std::lround(grey.green * 255)) << 8 |
                            static_cast<uint32_t>(std::lround(grey.blue * 255));
    const int shortest = static_cast<int>(EmailThreadViewController::kDraftRowHeight - ComposeCellView::kBottomInset -
                                          ComposeCellView::kTopInset - 2 * ComposeCellView::kBorderRadius);
    const kui::Rect pane = paneArea(picture);
    std::optional<kui::Rect> found;
    for (int x = static_cast<int>(pane.origin.x); x < picture.width(); ++x) {
      int top = -1;
      for (int y = static_cast<int>(pane.origin.y); y <= picture.height(); ++y) {
        const bool inked = y < picture.height() && picture.at(x, y) == border;
        if (inked && top < 0) top = y;
        if (inked || top < 0) continue;
        if (y - top >= shortest) {
          const double cardTop = top - ComposeCellView::kBorderRadius;
          found = kui::Rect(pane.origin.x, cardTop, x + 1 - pane.origin.x, y + ComposeCellView::kBorderRadius - cardTop);
        }
        top = -1;
      }
    }
    return found;
  }

  // Clicks the pop-out control of the inline reply's card; the compose window it opens, or none.
  std::optional<TopLevel> popOut() {
    const std::optional<Picture> shown = waitForPicture(*main_, [&](const Picture& now) {
      return replyCard(now).has_value();
    });
    if (!shown) return std::nullopt;
    const kui::Rect card = *replyCard(*shown);
    click(*main_, static_cast<int>(card.maxX() - kestrun::ComposeView::kSeparatorHorizontalMargin -
                                   kestrun::ComposeView::kDisclosureSize / 2),
          static_cast<int>(card.origin.y + ComposeCellView::kTopInset + kestrun::ComposeView::kDisclosureTop +
                           kestrun::ComposeView::kDisclosureSize / 2));
    movePointerAway();
    return waitForComposeWindow();
  }

  int firstRow_ = 0;
};

// "r" and Ctrl+Return: the reply goes into the conversation's thread at the server and the
// conversation lists it.
TEST_F(ReplyTest, InlineReplySentWithCtrlReturnJoinsTheThread) {
  const std::string itemID = openTheDeliveredConversation();
  ASSERT_FALSE(itemID.empty());
  const std::optional<Picture> snippet =
      drawnLine(kReplyText, PellavineFont::p(), PellavineColor::kestrunMediumGrayColor());
  ASSERT_TRUE(snippet);

  const std::optional<std::string> draftID = startInlineReply(itemID);
  ASSERT_TRUE(draftID);
  type(kReplyText);
  key("ctrl+Return");

  // One e-mail goes out: a reply, in the delivered conversation, with the typed text.
  const std::optional<jsonette::Json> sent = waitForRequest("EMAIL_SAVE", 0, [](const jsonette::Json&) { return true; });
  ASSERT_TRUE(sent) << "nothing was sent";
  EXPECT_EQ(received("EMAIL_SAVE").size(), 1u);
  EXPECT_EQ((*sent)["type"].int_value(), kestrun::email_send_type::kReply);
  EXPECT_EQ((*sent)["doc"]["p_id"].string_value(), itemID) << "the reply left the conversation's thread";
  EXPECT_NE((*sent)["doc"]["conversation"].string_value().find(kReplyText), std::string::npos)
      << (*sent)["doc"].dump();

  // The conversation's row, on top and selected, shows the reply's text as its snippet.
  EXPECT_TRUE(waitForPicture(*main_, [&](const Picture& now) {
    return showsPartAlike(now, *snippet, kui::Rect(kListLeft, firstRow_, kRowWidth, kRowHeight), kGroundTolerance);
  })) << "the conversation does not list the reply";
}

// The pop-out control of an inline reply opens a compose window with the draft as typed inline.
TEST_F(ReplyTest, InlineReplyPopsOutWithItsDraft) {
  const std::string itemID = openTheDeliveredConversation();
  ASSERT_FALSE(itemID.empty());
  const std::optional<std::string> draftID = startInlineReply(itemID);
  ASSERT_TRUE(draftID);
  type(kDraftText);

  const size_t windows = display_->shown(program_->pid()).size();
  const std::optional<TopLevel> popped = popOut();
  ASSERT_TRUE(popped) << "the reply did not pop out";
  EXPECT_EQ(display_->shown(program_->pid()).size(), windows + 1);
  // What was typed inline went with the draft into the window: the server has it.
  EXPECT_TRUE(waitForDraft(*draftID, {kDraftText}));
}

// Written inline, popped out, written on in the compose window from its first letter, and the window
// closed: the reply comes back into the conversation with both parts, and sent from there it
// carries them.
TEST_F(ReplyTest, APoppedOutReplyTakesEveryKeyAndComesBackInline) {
  const std::string itemID = openTheDeliveredConversation();
  ASSERT_FALSE(itemID.empty());
  const std::optional<std::string> draftID = startInlineReply(itemID);
  ASSERT_TRUE(draftID);
  type(kDraftText);

  const std::optional<TopLevel> popped = popOut();
  ASSERT_TRUE(popped) << "the reply did not pop out";
  // The window takes the keyboard as it opens: the user types at once, without a click. This finds
  // a lost first key only when the page is still loading as it arrives; the compose view's unit
  // tests hold that case every time.
  type(kPoppedText);
  // The window keeps the draft with what was typed in both places, the first letter included.
  EXPECT_TRUE(waitForDraft(*draftID, {kDraftText, kPoppedText}));
  ASSERT_TRUE(display_->askToClose(popped->id));
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const TopLevel& window : display_->shown(program_->pid()))
          if (window.id == popped->id) return false;
        return true;
      },
      kWait))
      << "the compose window stayed";

  // Back in the conversation the reply holds the window's draft: sent from its card, both go out.
  const std::optional<Picture> back = waitForPicture(*main_, [&](const Picture& now) {
    return replyCard(now).has_value();
  });
  ASSERT_TRUE(back);
  const kui::Rect card = *replyCard(*back);
  // The main window has the keyboard again, as the desktop gives it back when a window closes.
  focus(*main_);
  click(*main_, static_cast<int>(card.midX()), static_cast<int>(card.midY()));
  movePointerAway();
  key("ctrl+Return");
  const std::optional<jsonette::Json> sent = waitForRequest("EMAIL_SAVE", 0, [](const jsonette::Json&) { return true; });
  ASSERT_TRUE(sent) << "nothing was sent from the conversation";
  const std::string conversation = (*sent)["doc"]["conversation"].string_value();
  EXPECT_NE(conversation.find(kDraftText), std::string::npos) << conversation;
  EXPECT_NE(conversation.find(kPoppedText), std::string::npos) << conversation;
  EXPECT_EQ((*sent)["doc"]["p_id"].string_value(), itemID);
}

// "f" opens a compose window forwarding the e-mail.
TEST_F(ReplyTest, ForwardOpensAComposeWindow) {
  const std::string itemID = openTheDeliveredConversation();
  ASSERT_FALSE(itemID.empty());
  focus(*main_);
  key("f");
  const std::optional<TopLevel> forward = waitForComposeWindow();
  ASSERT_TRUE(forward) << "no compose window opened";
  // A forward is a new message: the window is named as its title bar reads.
  EXPECT_TRUE(waitForTitle(*program_, "New Message")) << "the compose window is titled " << forward->title;
}

}  // namespace reply_test
}  // namespace e2e
