/*
 * Checks how far a layout pass climbs from a view through its superviews. Three self-sizing views
 * are nested in a plain root, and each writes its name to a shared log when it is laid out, so the
 * log gives both the reach and the order of the walk. Scripted frames and sizes decide which views
 * still look unsettled.
 */
#include "app/controls/settle_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrun {
namespace {

// A self-sizing view that, laid out, takes the next of its scripted frames (or keeps its own) and
// wants the scripted size (or its frame's).
class SelfSizingView : public kui::View, public ManualResizing {
 public:
  SelfSizingView(std::string name, std::vector<std::string>& log, const kui::Rect& frame)
      : kui::View(frame), name_(std::move(name)), log_(log) {}

  void resizeTo(const kui::Rect& frame) { newFrame_ = frame; }
  void want(kui::Size size) { wanted_ = size; }

  // A view can look unsettled in two ways: its frame changes here, or the size returned differs
  // from its frame's. Unscripted, it does neither.
  kui::Size updateLayoutAndReturnContentSize() override {
    log_.push_back(name_);
    if (newFrame_) setFrame(*newFrame_);
    return wanted_.value_or(frame().size);
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  std::optional<kui::Rect> newFrame_;
  std::optional<kui::Size> wanted_;
};

struct Chain {
  // Comes before the views, which keep a reference to it, so it is built first and destroyed last.
  std::vector<std::string> log;
  std::shared_ptr<kui::View> root = std::make_shared<kui::View>(kui::Rect{0, 0, 400, 400});
  std::shared_ptr<SelfSizingView> outer =
      std::make_shared<SelfSizingView>("outer", log, kui::Rect{0, 0, 300, 300});
  std::shared_ptr<SelfSizingView> middle =
      std::make_shared<SelfSizingView>("middle", log, kui::Rect{0, 0, 200, 200});
  std::shared_ptr<SelfSizingView> leaf =
      std::make_shared<SelfSizingView>("leaf", log, kui::Rect{0, 0, 100, 40});

  Chain() {
    root->addSubview(outer);
    outer->addSubview(middle);
    middle->addSubview(leaf);
  }
};

TEST(SettleLayoutTest, TheWalkStopsAtTheFirstSettledView) {
  Chain chain;
  chain.leaf->resizeTo({0, 0, 100, 80});
  KTSettleLayoutUpwards(chain.leaf.get());
  // leaf grows from 40 to 80 points high, so middle is laid out; middle keeps its 200 x 200, so
  // outer isn't reached.
  EXPECT_EQ(chain.log, (std::vector<std::string>{"leaf", "middle"}));
}

TEST(SettleLayoutTest, AWishForAnotherSizeAlsoMovesTheWalkOn) {
  Chain chain;
  chain.leaf->want({100, 80});
  chain.middle->want({200, 240});
  KTSettleLayoutUpwards(chain.leaf.get());
  EXPECT_EQ(chain.log, (std::vector<std::string>{"leaf", "middle", "outer"}));
}

TEST(SettleLayoutTest, TheWalkEndsBelowAViewThatDoesNotResizeItself) {
  Chain chain;
  // All three keep wanting 1 x 1, so only the plain root can end the walk.
  for (SelfSizingView* v : {chain.leaf.get(), chain.middle.get(), chain.outer.get()}) v->want({1, 1});
  KTRelayoutSuperviewChain(chain.leaf.get());
  EXPECT_EQ(chain.log, (std::vector<std::string>{"leaf", "middle", "outer"}));

  chain.log.clear();
  KTSettleLayoutUpwards(chain.root.get());
  KTSettleLayoutUpwards(nullptr);
  EXPECT_TRUE(chain.log.empty());
}

}  // namespace
}  // namespace kestrun
