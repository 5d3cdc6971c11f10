// New mail as a user meets it, from the signed-in profile with the program on the inbox: mail the
// server delivers takes the top row of the list, the selected conversation keeps its selection a
// row lower, the desktop's notification (the run program's card, as no notification service runs
// on the tests' bus) shows its subject, and the window's title the badge, the inbox's count with
// the new conversation. A click on the card opens the conversation, which the program then marks
// read at the server.
//
// Not checked: that the click brings the program forward. The tests' display runs no window
// manager, which is what raises and focuses a window, so nothing outside the program can see it
// come forward there.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/bridge/triage_values.h"
#include "app/controls/labels.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/item_cell_view.h"
#include "app/shell/main_window_controller.h"
#include "e2e/support/drawn_text.h"
#include "e2e/support/end_to_end_test.h"
#include "e2e/support/inbox_rows.h"
#include "tools/kestrun_run/notification_card.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace e2e {
namespace new_mail_test {

using kestrun::InboxViewController;
using kestrun::ItemCellView;
using kestrun::MainWindowController;
using kestrun::PellavineColor;
using kestrun::PellavineFont;
using kestrun_run::NotificationCard;
using kestrun_run_test::waitUntil;
using kui::testing::Picture;

constexpr int kRowHeight = static_cast<int>(InboxViewController::kItemRowHeight);
constexpr int kListLeft = static_cast<int>(MainWindowController::kSearchFieldLeftMargin);
constexpr int kRowWidth = static_cast<int>(ItemCellView::kContentWidth);

// The delivered mail; its subject is like none of the sample mailbox's.
constexpr char kSubject[] = "Quarry walk moved to Thursday";
constexpr char kFromName[] = "Ines Okafor";
constexpr char kFromAddress[] = "ines.okafor@example.org";
constexpr char kHTML[] = "<p>The path by the quarry is closed on Wednesday, so we go on Thursday at ten.</p>";

// The band of a card's picture where the card shows the notification's title.
Picture titleBand(const Picture& picture) {
  const kui::Rect frame = NotificationCard::titleFrame();
  return picture.crop(static_cast<int>(frame.origin.x), static_cast<int>(frame.origin.y),
                      static_cast<int>(frame.size.width), static_cast<int>(frame.size.height));
}

// The card's title band as the card draws `title`, drawn by the test program; none when it could
// not be drawn.
std::optional<Picture> drawnTitleBand(const std::string& title) {
  if (!kui::testing::installRealBackend()) return std::nullopt;
  NotificationCard card;
  kui::UserNotification notification;
  notification.title = title;
  card.show(notification, std::nullopt);
  if (!kui::testing::waitForFrame(*card.window())) return std::nullopt;
  const std::optional<Picture> drawn = kui::testing::capture(*card.window());
  if (!drawn) return std::nullopt;
  return titleBand(*drawn);
}

// The subject drawn in `font` as the application's labels draw it, laid out at its own width so
// that it stands where a label that begins with it puts it.
std::optional<Picture> drawnSubject(const kui::Font& font) {
  if (!kui::testing::installRealBackend()) return std::nullopt;
  return drawnText(kSubject, font, PellavineColor::kestrunDarkestGrayColor(),
                   kestrun::KTLabel::boundingRectFromString(kSubject, font, 0).size);
}

class NewMailTest : public EndToEndTest {
 protected:
  // The program started on the signed-in profile, its main window's picture once it lists the
  // inbox with its first row selected (where that row stands in firstRow_); the server keeps what
  // the program sends from then on.
  std::optional<Picture> openOnTheInbox() { return openOnTheInboxFirstRowSelected(firstRow_); }

  // How many of the sample mailbox's conversations the server holds in the inbox.
  int inboxCount() const {
    const jsonette::Json answer =
        server_->ask(jsonette::Json::object{{"op", "item_states"}, {"account_id", kGmailSample.accountID}});
    return answer["states"][std::to_string(kestrun::toInt(kestrun::ItemState::Inbox))].int_value();
  }

  // Waits until the main window's title ends with `ending`; false (and the title seen) after kWait.
  bool waitForTitleEnding(const std::string& ending) {
    std::string title;
    if (waitUntil(
            [&] {
              for (const TopLevel& window : display_->shown(program_->pid()))
                if (window.id == main_->id) title = window.title;
              return title.ends_with(ending);
            },
            kWait))
      return true;
    ADD_FAILURE() << "the main window's title reads \"" << title << "\", not ending with " << ending;
    return false;
  }

  // Where the window shows the conversation: right of the list, from the list's top down.
  kui::Rect paneArea(const Picture& picture) const {
    const double left = kListLeft + MainWindowController::kItemWidth;
    const double top = firstRow_ - InboxViewController::kHeaderRowHeight;
    return kui::Rect(left, top, picture.width() - left, picture.height() - top);
  }

  int firstRow_ = 0;
};

TEST_F(NewMailTest, DeliveredMailIsListedNotifiedAndOpensFromItsCard) {
  const std::optional<Picture> before = openOnTheInbox();
  ASSERT_TRUE(before);
  const int inbox = inboxCount();
  ASSERT_TRUE(waitForTitleEnding("(" + std::to_string(inbox) + ")"));
  const std::optional<Picture> drawnTitle = drawnTitleBand(kSubject);
  ASSERT_TRUE(drawnTitle);
  // The subject as the list's row and the conversation's header draw it.
  const std::optional<Picture> rowSubject = drawnSubject(PellavineFont::h2());
  const std::optional<Picture> header = drawnSubject(PellavineFont::h1());
  ASSERT_TRUE(rowSubject && header);

  const jsonette::Json delivered = server_->ask(jsonette::Json::object{{"op", "deliver"},
                                                                       {"account_id", kGmailSample.accountID},
                                                                       {"from_name", kFromName},
                                                                       {"from_address", kFromAddress},
                                                                       {"subject", kSubject},
                                                                       {"html", kHTML}});
  const std::string itemID = delivered["item_id"].string_value();
  ASSERT_FALSE(itemID.empty()) << delivered.dump();

  // The new conversation takes the top row, its subject drawn there as the row draws it; the
  // selected one stands a row lower, still selected.
  const std::optional<Picture> listed = waitForPicture(*main_, [&](const Picture& now) {
    const auto plates = selectedRowPlates(now);
    return plates.size() == 1 && plates.front().first == firstRow_ + kRowHeight &&
           sameConversationRow(inboxRow(now, firstRow_ + kRowHeight), inboxRow(*before, firstRow_)) &&
           showsPart(now, *rowSubject, kui::Rect(kListLeft, firstRow_, kRowWidth, kRowHeight));
  });
  ASSERT_TRUE(listed) << "the new mail did not take the list's top row";

  // The card shows the subject; the badge counts the new conversation in the inbox.
  const std::optional<TopLevel> card = waitForTitle(*program_, NotificationCard::kTitle);
  ASSERT_TRUE(card);
  const std::optional<Picture> notified = waitForPicture(
      *card, [&](const Picture& picture) { return titleBand(picture).compare(*drawnTitle, 0).matches(); });
  EXPECT_TRUE(notified) << "the card does not show the new mail's subject";
  EXPECT_TRUE(waitForTitleEnding("(" + std::to_string(inbox + 1) + ")"));

  // A click on the card takes it away and opens the new conversation: the top row is selected and
  // the conversation's header shows its subject.
  click(*card, static_cast<int>(NotificationCard::kWidth / 2),
        static_cast<int>(NotificationCard::kHeight / 2));
  EXPECT_TRUE(waitUntil(
      [&] {
        for (const TopLevel& window : display_->shown(program_->pid()))
          if (window.title == NotificationCard::kTitle) return false;
        return true;
      },
      kWait))
      << "the card stayed after its click";
  movePointerAway();
  const std::optional<Picture> opened = waitForPicture(*main_, [&](const Picture& now) {
    const auto plates = selectedRowPlates(now);
    return plates.size() == 1 && plates.front().first == firstRow_ && showsPart(now, *header, paneArea(now));
  });
  EXPECT_TRUE(opened) << "the card's click did not open the new conversation";

  // Opened, its e-mail is marked read at the server.
  EXPECT_TRUE(waitUntil(
      [&] {
        const jsonette::Json received =
            server_->ask(jsonette::Json::object{{"op", "received"}, {"method", "EMAIL_UPDATE"}});
        for (const jsonette::Json& update : received["params"].array_items())
          if (update["doc"]["p_id"].string_value() == itemID && update["doc"]["read"].int_value() == 1)
            return true;
        return false;
      },
      kWait))
      << "the server got no read mark of the new mail";
}

}  // namespace new_mail_test
}  // namespace e2e
