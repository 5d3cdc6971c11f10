// Layers: a subclassed layer in a tree.
#include "ui/kit/layer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/render.h"

namespace {

// A layer class of its own, made by its own factory, takes part in a tree like any layer.
class TaggedLayer : public kui::Layer {
 public:
  static std::shared_ptr<TaggedLayer> create() { return std::shared_ptr<TaggedLayer>(new TaggedLayer); }
  int tag = 7;

 private:
  TaggedLayer() = default;
};

TEST(LayerTest, SubclassesJoinTheTree) {
  std::shared_ptr<kui::Layer> root = kui::Layer::create();
  std::shared_ptr<TaggedLayer> tagged = TaggedLayer::create();
  tagged->setFrame({5, 5, 10, 10});
  tagged->setBackgroundColor(kui::Color::white());
  root->addSublayer(tagged);
  EXPECT_EQ(tagged->superlayer(), root.get());
  kui::RecordingDrawContext context;
  kui::renderLayer(*root, context);
  EXPECT_EQ(context.operations(),
            (std::vector<std::string>{"save", "save", "translate(5, 5)", "fill rect(0, 0, 10, 10) #FFFFFFFF",
                                      "restore", "restore"}));
  std::weak_ptr<TaggedLayer> gone = tagged;
  tagged.reset();
  root.reset();
  EXPECT_TRUE(gone.expired());
}

}  // namespace
