// The bottom of a compose view in a real window: the From row, the subject field and the bar
// drawn as expected; Escape typed into the subject's native editor discards; a click on the send
// pill's left end sends and one on the discard picture discards (the two buttons overlap by the
// send picture's clear strip); lines pasted into the subject arrive as one.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/shared_values.h"
#include "app/compose/compose_view_controls.h"
#include "app/compose/compose_view_subject_field.h"
#include "app/compose/fields/kt_email_account_dropdown.h"
#include "core/foundation/ks_email_account.h"
#include "ui/kit/app_services.h"
#include "ui/kit/bundle.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/gtk/window_canvas.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

using kui::testing::Picture;

constexpr int kTolerance = 24;   // per channel, for antialiasing that a renderer update may move
constexpr size_t kStrayPixels = 4;

class RecordingControlsDelegate : public ComposeViewControlsDelegate {
 public:
  void dismissComposeViewHandler() override { heard.push_back("dismiss"); }
  void sendEmailHandler() override { heard.push_back("send"); }
  void fileChooserHandler() override { heard.push_back("attach"); }
  std::vector<std::string> heard;
};

EmailAccount account(const std::string& id, const std::string& address) {
  auto record = std::make_shared<KSEmailAccount>();
  record->accountID = id;
  record->emailAddress = address;
  return EmailAccount(record);
}

// The views placed by frame as the compose view's constraints would, 16 in from the sides.
class ComposeControlsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kui::testing::installRealBackend());
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(kui::BundleInfo{"id", "1", "1", KESTRUN_BUNDLE_RESOURCES}));
    window = std::make_shared<kui::Window>(kui::Size{520, 180});
    from = std::make_shared<KTEmailAccountDropdown>();
    from->setAccounts({account("a1", "ann@work.example"), account("a2", "ann@home.example")}, "a2");
    subject = std::make_shared<ComposeViewSubjectField>();
    bar = std::make_shared<ComposeViewControls>(kui::Rect(), true);
    bar->setDelegate(&delegate);
    const std::vector<std::pair<std::shared_ptr<kui::View>, kui::Rect>> placed{
        {from, {16, 10, 488, 30}}, {subject, {16, 56, 488, 24}}, {bar, {16, 104, 488, 64}}};
    for (const auto& [view, frame] : placed) {
      view->setTranslatesAutoresizingMaskIntoConstraints(true);
      view->setFrame(frame);
      window->contentView()->addSubview(view);
    }
    from->installConstraints();
    bar->installConstraints();
  }
  void TearDown() override {
    if (window) window->close();
    kui::Bundle::setMain(nullptr);
  }

  // The middle of a point of `view`'s bounds, in the window.
  kui::Point inWindow(const kui::View& view, kui::Point point) const { return view.convertPointToView(point, nullptr); }

  // Gives the subject the keyboard and waits for its native editor to have it.
  void editSubject() {
    ASSERT_TRUE(window->makeFirstResponder(subject.get()));
    ASSERT_TRUE(kui::testing::waitForFrame(*window));
    kui::gtk::WindowCanvas* canvas = kui::gtk::presenter()->canvasOf(*window);
    ASSERT_TRUE(kui::testing::waitFor([&] { return canvas->natives().size() == 1 && canvas->natives()[0]->hasFocus(); }));
  }

  RecordingControlsDelegate delegate;
  std::shared_ptr<kui::Window> window;
  std::shared_ptr<KTEmailAccountDropdown> from;
  std::shared_ptr<ComposeViewSubjectField> subject;
  std::shared_ptr<ComposeViewControls> bar;
};

TEST_F(ComposeControlsWindowTest, DrawsTheFromRowTheSubjectAndTheBar) {
  ASSERT_TRUE(kui::testing::showAndWait(window));
  std::optional<Picture> picture = kui::testing::capture(*window);
  ASSERT_TRUE(picture);
  kui::testing::savePicture(*picture, "compose-controls-window");
  std::optional<Picture> wanted = kui::testing::expectedPicture(
      std::string(KESTRUN_SOURCE_DIR) + "/tests/app/compose/gui/expected", "compose-controls-window", *picture);
  ASSERT_TRUE(wanted) << "no expected picture: run with KUI_UPDATE_PICTURES=1 and look at it";
  kui::testing::PictureDifference difference = picture->compare(*wanted, kTolerance);
  EXPECT_LE(difference.differingPixels, kStrayPixels) << "largest channel difference " << difference.largest;
}

TEST_F(ComposeControlsWindowTest, EscapeInTheSubjectDiscardsAndClicksReachTheirButtons) {
  ASSERT_TRUE(kui::testing::showAndWait(window));
  editSubject();
  kui::testing::RealInput input(*window);
  ASSERT_TRUE(input.key("Escape"));
  ASSERT_TRUE(kui::testing::waitFor([&] { return delegate.heard.size() == 1; }));
  EXPECT_EQ(delegate.heard[0], "dismiss");

  // The pill starts 16 into the send picture, where the discard button ends.
  const kui::Rect send = bar->sendButton()->frame();
  ASSERT_TRUE(input.click(inWindow(*bar, {send.minX() + 16 + 3, send.midY()})));
  ASSERT_TRUE(kui::testing::waitFor([&] { return delegate.heard.size() == 2; }));
  EXPECT_EQ(delegate.heard[1], "send");
  const kui::Rect discard = bar->dismissButton()->frame();
  ASSERT_TRUE(input.click(inWindow(*bar, {discard.midX(), discard.midY()})));
  ASSERT_TRUE(kui::testing::waitFor([&] { return delegate.heard.size() == 3; }));
  EXPECT_EQ(delegate.heard[2], "dismiss");
  const kui::Rect attach = bar->attachButton()->frame();
  ASSERT_TRUE(input.click(inWindow(*bar, {attach.midX(), attach.midY()})));
  ASSERT_TRUE(kui::testing::waitFor([&] { return delegate.heard.size() == 4; }));
  EXPECT_EQ(delegate.heard[3], "attach");
}

TEST_F(ComposeControlsWindowTest, LinesPastedIntoTheSubjectArriveAsOne) {
  ASSERT_TRUE(kui::testing::showAndWait(window));
  editSubject();
  kui::DragPayload clipboard;
  clipboard.text = "Lunch\non Friday";
  kui::AppServices::shared()->setClipboard(clipboard);
  kui::testing::RealInput input(*window);
  ASSERT_TRUE(input.key("ctrl+v"));
  ASSERT_TRUE(kui::testing::waitFor([&] { return !subject->stringValue().empty(); }));
  EXPECT_EQ(subject->stringValue(), "Lunch on Friday");
  ASSERT_TRUE(kui::testing::waitForFrame(*window));
  kui::gtk::WindowCanvas* canvas = kui::gtk::presenter()->canvasOf(*window);
  ASSERT_EQ(canvas->natives().size(), 1u);
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(canvas->natives()[0]->widget())), "Lunch on Friday");
}

}  // namespace
}  // namespace kestrun
