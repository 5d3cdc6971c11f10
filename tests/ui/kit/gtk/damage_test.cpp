// What a frame redraws: the boxes of layers that appeared, went, moved, changed their look or
// asked to be drawn, in window coordinates, cut by the layers that mask; nothing when nothing
// changed.
#include "ui/kit/gtk/damage.h"

#include <gtest/gtest.h>

#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/render.h"
#include "ui/kit/testing/scoped_main_loop.h"
#include "ui/kit/transaction.h"
#include "ui/kit/view.h"

namespace kui::gtk {
namespace {

const Rect kWindow(0, 0, 400, 300);

// The union of the dirty boxes.
Rect covered(const std::vector<Rect>& dirty) {
  Rect all;
  for (const Rect& r : dirty) all = all.isEmpty() ? r : all.unionWith(r);
  return all;
}

class DamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tracker = DamageTracker();
    root = std::make_shared<View>(kWindow);
    child = std::make_shared<View>(Rect(10, 20, 100, 50));
    root->addSubview(child);
    frame();  // the first frame draws everything
  }

  // One frame: what is dirty, then the drawing that marks the layers drawn.
  DamageTracker::Result frame() {
    DamageTracker::Result result = tracker.update(root->layerPointer(), kWindow);
    RecordingDrawContext context;
    renderLayer(root->layer(), context);
    return result;
  }

  testing::ScopedMainLoop loop;
  std::shared_ptr<View> root;
  std::shared_ptr<View> child;
  DamageTracker tracker;
};

TEST_F(DamageTest, TheFirstFrameDrawsAllAndAQuietTreeNothing) {
  DamageTracker fresh;
  EXPECT_EQ(covered(fresh.update(root->layerPointer(), kWindow).dirty), kWindow);
  EXPECT_TRUE(frame().dirty.empty());
}

// A mask is in no tree: a change to it, drawn or animated, dirties the box of the layer it masks.
TEST_F(DamageTest, AChangedMaskDirtiesItsLayer) {
  std::shared_ptr<Layer> mask = Layer::create();
  mask->setFrame(Rect(0, 0, 100, 50));
  ASSERT_TRUE(child->layer().setMask(mask));
  frame();
  EXPECT_TRUE(frame().dirty.empty());

  mask->setNeedsDisplay();
  EXPECT_EQ(covered(frame().dirty), Rect(9, 19, 102, 52));
  EXPECT_TRUE(frame().dirty.empty());

  {
    Transaction moving;
    moving.setAnimationDuration(1);
    mask->setOpacity(0.5);
  }
  DamageTracker::Result animated = frame();
  EXPECT_TRUE(animated.animating);
  EXPECT_EQ(covered(animated.dirty), Rect(9, 19, 102, 52));
}

TEST_F(DamageTest, ChangesDirtyTheOldAndTheNewBox) {
  struct Case {
    const char* name;
    std::function<void(View&)> change;
    Rect dirty;
  };
  const Case cases[] = {
      {"moved", [](View& v) { v.setFrameOrigin({200, 20}); }, Rect(9, 19, 292, 52)},
      {"redrawn", [](View& v) { v.setNeedsDisplay(); }, Rect(9, 19, 102, 52)},
      {"hidden", [](View& v) { v.setHidden(true); }, Rect(9, 19, 102, 52)},
      {"faded", [](View& v) { v.setAlpha(0.5); }, Rect(9, 19, 102, 52)},
      // A view that leaves asks its superview to draw again.
      {"removed", [](View& v) { v.removeFromSuperview(); }, Rect(0, 0, 400, 300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.change(*child);
    DamageTracker::Result result = frame();
    EXPECT_EQ(covered(result.dirty), c.dirty);
    EXPECT_FALSE(result.animating);
    EXPECT_TRUE(frame().dirty.empty());
  }
}

TEST_F(DamageTest, AMaskingLayerCutsItsSublayersAndTheWindowCutsAll) {
  root->layer().setMasksToBounds(false);
  child->layer().setMasksToBounds(true);
  auto grandchild = std::make_shared<View>(Rect(-50, 0, 500, 10));
  child->addSubview(grandchild);
  DamageTracker::Result result = frame();
  // The grandchild shows only inside its parent's box.
  EXPECT_EQ(covered(result.dirty), Rect(9, 19, 102, 52));

  // Moved partly out of the window: only the part inside it is drawn.
  child->setFrameOrigin({350, 280});
  EXPECT_EQ(covered(frame().dirty), Rect(9, 19, 391, 281));
}

TEST_F(DamageTest, AnAnimatingLayerStaysDirtyUntilItsAnimationEnds) {
  {
    Transaction transaction;
    transaction.setAnimationDuration(0.25);
    child->setFrameOrigin({100, 20});
  }
  DamageTracker::Result during = frame();
  EXPECT_TRUE(during.animating);
  EXPECT_FALSE(during.dirty.empty());
  loop->advance(std::chrono::milliseconds(100));
  EXPECT_TRUE(frame().animating);
  loop->advance(std::chrono::seconds(1));
  DamageTracker::Result after = frame();
  EXPECT_FALSE(after.animating);
  EXPECT_TRUE(frame().dirty.empty());
}

}  // namespace
}  // namespace kui::gtk
