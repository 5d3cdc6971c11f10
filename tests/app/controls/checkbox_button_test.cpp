// The settings check box: no title, the check-box type, a state that clicks flip and that
// setCheckboxState() sets without an action, and a picture that follows the state.
#include "app/controls/checkbox_button.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "click_recorder.h"
#include "ui/kit/bundle.h"
#include "ui/kit/headless/recording_draw_context.h"

namespace kestrun {
namespace {

// Gives each test a box wired to a recorder, plus a main bundle that points at the resources. The
// members are built before the constructor body, so the box exists before the bundle is set.
class CheckboxButtonTest : public ::testing::Test {
 protected:
  CheckboxButtonTest() {
    kui::Bundle::setMain(
        std::make_shared<kui::Bundle>(kui::BundleInfo{"id", "1", "1", KESTRUN_BUNDLE_RESOURCES}));
    recorder.listen("changed");
    box->setTarget(&recorder);
    box->setAction("changed");
  }
  // The main bundle is global state; left in place it would carry over into tests that run later
  // in the same process.
  ~CheckboxButtonTest() override { kui::Bundle::setMain(nullptr); }

  // Must stay ahead of the recorder, which is handed its raw pointer when it is built.
  std::shared_ptr<KTCheckboxButton> box = std::make_shared<KTCheckboxButton>(kui::Rect(0, 0, 16, 16));
  ClickRecorder recorder{box.get()};
  std::vector<std::string>& heard = recorder.heard;
};

TEST_F(CheckboxButtonTest, IsAnUntitledCheckBoxThatAnnouncesItsClicks) {
  EXPECT_EQ(box->buttonType(), kui::ButtonType::kSwitch);
  EXPECT_EQ(box->title(), "");
  EXPECT_FALSE(box->translatesAutoresizingMaskIntoConstraints());
  box->performClick();
  EXPECT_EQ(box->state(), kui::kOnState);
  box->performClick();
  EXPECT_EQ(box->state(), kui::kOffState);
  // One click leaves two entries, with the action ahead of "posted", so two clicks make four.
  EXPECT_EQ(heard, (std::vector<std::string>{"changed", "posted", "changed", "posted"}));
}

TEST_F(CheckboxButtonTest, SettingTheStateShowsItsPictureAndSendsNothing) {
  struct Case {
    bool before;
    bool state;
    const char* picture;
  };
  // Covers the four pairs of old and new state, including those where nothing changes, so the
  // picture must be right even when the state was already set.
  for (const Case& c : {Case{false, true, "settings-checked"}, Case{true, true, "settings-checked"},
                        Case{true, false, "settings-unchecked"}, Case{false, false, "settings-unchecked"}}) {
    // Puts the box into the starting state; the checks look at the result of the second call.
    KTCheckboxButton::setCheckboxState(*box, c.before);
    KTCheckboxButton::setCheckboxState(*box, c.state);
    EXPECT_EQ(box->state(), c.state ? kui::kOnState : kui::kOffState);
    EXPECT_EQ(box->image().name, c.picture) << c.before << " then " << c.state;
  }
  // Eight state changes by code have run by now and none may have reached the recorder.
  EXPECT_TRUE(heard.empty());

  // A click flips the state; the picture waits for setSelected().
  box->performClick();
  // The loop ended with the box off, so the click has turned it on while the old picture still
  // shows.
  EXPECT_EQ(box->image().name, "settings-unchecked");
  // Brings the picture in line with the current state, which is on after the click.
  box->setSelected();
  EXPECT_EQ(box->image().name, "settings-checked");
  kui::RecordingDrawContext context;
  // Box and picture are both 16 x 16, so the picture is drawn without scaling.
  box->drawRect(context, box->bounds());
  EXPECT_EQ(
      context.operations(),
      (std::vector<std::string>{"image settings-checked from (0, 0, 16, 16) to (0, 0, 16, 16) opacity 1"}));
}

}  // namespace
}  // namespace kestrun
