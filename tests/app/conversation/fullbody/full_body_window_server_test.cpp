// The full-body windows over the sample mailbox of the local sync server: one window per e-mail,
// cascaded; the analytics of every open; the full body fetched from the server's HTTPS side in
// place of the conversation text; zoom, printing and mail links.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/analytics/view_stack.h"
#include "app/bridge/lib_kestrun.h"
#include "full_body_fixture.h"
#include "sample_account_fixture.h"
#include "support/event_log.h"
#include "ui/kit/application.h"

namespace kestrun_test {
namespace {

using kestrun::Api;
using EmailValue = kestrun::Email;
using kestrun::FullBodyEmailWindow;

class FullBodyServerTest : public SampleAccountTest {
 protected:
  // Inbox e-mails whose full body the store does not hold yet.
  static std::vector<EmailValue> emailsWithoutFullBody(size_t count) {
    std::vector<EmailValue> found;
    for (const kestrun::Item& item : Api::getLatestNumberOfItemsInInbox(1000)) {
      for (const EmailValue& email : item.emails()) {
        if (!email.hasFullBody() && found.size() < count) found.push_back(email);
      }
    }
    return found;
  }

  FullBodyWindows windows_{*services_};
};

TEST_F(FullBodyServerTest, OneWindowPerEmailCascadedLoggedOnEveryOpen) {
  ScopedEventLog events(dir_.file("logs"));
  sync_sample_account();
  const std::vector<EmailValue> emails = emailsWithoutFullBody(2);
  ASSERT_EQ(emails.size(), 2u);
  auto controller = FullBodyWindows::controller();

  std::shared_ptr<FullBodyEmailWindow> first = FullBodyWindows::open(emails[0]);
  ASSERT_TRUE(first);
  EXPECT_EQ(FullBodyWindows::open(emails[0]), first) << "the same e-mail keeps its window";
  EXPECT_EQ(controller->emailIDToWindows().size(), 1u);
  EXPECT_EQ(first->styleMask(), FullBodyEmailWindow::kStyleMask);
  EXPECT_EQ(first->collectionBehavior(), FullBodyEmailWindow::kCollectionBehavior);
  EXPECT_FALSE(first->isReleasedWhenClosed());
  EXPECT_EQ(first->contentView()->frame().size, (kui::Size{560, 720}));
  EXPECT_EQ(first->delegate(), controller.get());
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(kui::Application::shared().keyWindow(), first);
  auto centred = std::make_shared<kui::Window>(kui::Rect({}, first->frame().size), kui::kWindowStyleBorderless);
  centred->setFrame(first->frame());
  centred->center();
  EXPECT_EQ(first->frame(), centred->frame()) << "the first window is centred";

  std::shared_ptr<FullBodyEmailWindow> second = FullBodyWindows::open(emails[1]);
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  const auto cascadedFrom = [](const kui::Window& window) {
    return kui::Point{window.frame().minX() + kui::Window::kCascadeOffset,
                      window.frame().minY() + kui::Window::kCascadeOffset};
  };
  EXPECT_EQ(second->frame().origin, cascadedFrom(*first));

  // Closing forgets the window; opening again makes a new one, cascaded from the last placed.
  first->close();
  EXPECT_EQ(controller->emailIDToWindows().count(emails[0].emailID()), 0u);
  EXPECT_EQ(controller->stacker().count(), 1u);
  std::shared_ptr<FullBodyEmailWindow> reopened = FullBodyWindows::open(emails[0]);
  ASSERT_TRUE(reopened);
  EXPECT_NE(reopened, first);
  EXPECT_EQ(reopened->frame().origin, cascadedFrom(*second));

  // A window the controller does not know removes nothing.
  auto stranger = std::make_shared<kui::Window>(kui::Rect(0, 0, 100, 100), kui::kWindowStyleTitled);
  controller->windowWillClose(*stranger);
  EXPECT_EQ(controller->emailIDToWindows().size(), 2u);
  EXPECT_EQ(controller->stacker().count(), 2u);

  // Four opens, four events; closing logs nothing and leaves the view stack.
  std::vector<std::string> opened;
  for (const std::string& type : events.eventTypes()) {
    if (type == "user_opened_item_detail") opened.push_back(type);
  }
  EXPECT_EQ(opened.size(), 4u);
  EXPECT_EQ(kestrun::PVViewStack::current(), "detail_message");
  EXPECT_EQ(kestrun::PVViewStack::last(), "detail_message");
}

TEST_F(FullBodyServerTest, TheFullBodyReplacesTheConversationTextInPlace) {
  sync_sample_account();
  const std::vector<EmailValue> emails = emailsWithoutFullBody(2);
  ASSERT_EQ(emails.size(), 2u);
  const EmailValue& email = emails[0];
  ASSERT_TRUE(email.conversationIsHTML());

  server_->resources().hold();
  std::shared_ptr<FullBodyEmailWindow> window = FullBodyWindows::open(email);
  ASSERT_TRUE(window && window->htmlBody());
  const std::shared_ptr<kui::View> shown = window->body();
  EXPECT_EQ(shown, window->htmlBody());
  ASSERT_EQ(FullBodyWindows::page(*window).loads().size(), 1u);
  EXPECT_EQ(FullBodyWindows::page(*window).loads()[0].html.rfind(email.emailConversation(), 0), 0u)
      << "the conversation text first";
  window->layoutIfNeeded();
  const kui::Rect place = shown->frame();
  EXPECT_EQ(place, kui::Rect(32, place.minY(), 560 - 66, 720 - 10 - place.minY()));

  ASSERT_TRUE(server_->resources().wait_for_held(1));
  server_->resources().release();
  ASSERT_TRUE(drain_until([&] { return window->body() != shown; }));
  EXPECT_EQ(shown->superview(), nullptr);
  EXPECT_EQ(window->body(), window->htmlBody());
  const std::optional<EmailValue> stored = Api::emailWithID(email.emailID());
  ASSERT_TRUE(stored && stored->hasFullBody());
  ASSERT_EQ(FullBodyWindows::page(*window).loads().size(), 1u);
  EXPECT_EQ(FullBodyWindows::page(*window).loads()[0].html.rfind(stored->fullBody(), 0), 0u);
  window->layoutIfNeeded();
  EXPECT_EQ(window->body()->frame(), place) << "the constraints moved to the new body";
  EXPECT_EQ(server_->resources().served("body"), 1u);

  // Stored now: a new window shows it at once and asks for nothing. The other e-mail's download,
  // asked for after it, is the only one.
  window->close();
  std::shared_ptr<FullBodyEmailWindow> again = FullBodyWindows::open(*stored);
  ASSERT_TRUE(again && again->htmlBody());
  EXPECT_EQ(FullBodyWindows::page(*again).loads()[0].html.rfind(stored->fullBody(), 0), 0u);
  const std::shared_ptr<kui::View> againShown = again->body();
  loop_->drain();
  EXPECT_EQ(again->body(), againShown);
  EXPECT_EQ(server_->resources().served("body"), 1u);
  std::shared_ptr<FullBodyEmailWindow> other = FullBodyWindows::open(emails[1]);
  const std::shared_ptr<kui::View> otherShown = other->body();
  ASSERT_TRUE(drain_until([&] { return other->body() != otherShown; }));
  EXPECT_EQ(server_->resources().served("body"), 2u);
  EXPECT_TRUE(log_.messages(kui::LogLevel::kWarning).empty());
}

TEST_F(FullBodyServerTest, ZoomPrintingAndMailLinks) {
  sync_sample_account();
  const std::vector<EmailValue> emails = emailsWithoutFullBody(1);
  ASSERT_EQ(emails.size(), 1u);
  std::shared_ptr<FullBodyEmailWindow> window = FullBodyWindows::open(emails[0]);
  ASSERT_TRUE(window && window->htmlBody());

  EXPECT_TRUE(window->tryToPerform("zoom", nullptr));
  EXPECT_TRUE(window->isFullScreen());
  EXPECT_TRUE(window->tryToPerform("zoom", nullptr));
  EXPECT_FALSE(window->isFullScreen());

  // The print command prints the e-mail's page.
  EXPECT_TRUE(window->tryToPerform("printEmail", nullptr));
  ASSERT_FALSE(kui::madeWebViews().empty());
  std::shared_ptr<kui::RecordingWebView> print = kui::madeWebViews().back();
  ASSERT_EQ(print->loads().size(), 1u);
  EXPECT_EQ(print->loads()[0].html, Api::printEmail(emails[0].emailID()));
  print->finishLoad(true);
  loop_->drain();
  EXPECT_EQ(print->printCount(), 1);

  // A mail link the user clicks in the body asks the opener for a compose window; one the page
  // follows by itself does not.
  kui::NavigationAction click{"mailto:ann@x.example?subject=Hi", true, true, 0, kui::NavigationType::kLinkActivated};
  EXPECT_EQ(FullBodyWindows::page(*window).navigate(click), kui::NavigationPolicy::kIgnore);
  click.isUserGesture = false;
  FullBodyWindows::page(*window).navigate(click);
  EXPECT_EQ(windows_.opener()->opened, std::vector<std::string>{"url mailto:ann@x.example?subject=Hi"});
}

}  // namespace
}  // namespace kestrun_test
