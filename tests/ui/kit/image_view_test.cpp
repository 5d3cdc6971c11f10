// The image view: the image over its bounds, the size it wants, and a subclassed layer in a tree.
#include "ui/kit/image_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/layer.h"
#include "ui/kit/render.h"

namespace {

using kui::Image;
using kui::ImageView;
using kui::Rect;
using kui::Size;

std::vector<std::string> drawn(ImageView& view) {
  kui::RecordingDrawContext context;
  view.drawRect(context, view.bounds());
  return context.operations();
}

TEST(ImageViewTest, DrawsItsImageOverItsBoundsAndWantsItsSize) {
  auto view = std::make_shared<ImageView>(Rect(10, 10, 48, 24));
  EXPECT_TRUE(drawn(*view).empty());
  EXPECT_EQ(view->intrinsicContentSize(), Size(kui::kNoIntrinsicMetric, kui::kNoIntrinsicMetric));

  view->layer().markDisplayed();
  view->setImage(std::make_shared<const Image>(Image{"clock", {24, 24}}));
  EXPECT_TRUE(view->needsDisplay());
  EXPECT_EQ(view->intrinsicContentSize(), Size(24, 24));
  EXPECT_EQ(drawn(*view),
            std::vector<std::string>{"image clock from (0, 0, 24, 24) to (0, 0, 48, 24) opacity 1"});

  view->setImage(nullptr);
  EXPECT_TRUE(drawn(*view).empty());
}

// A layer class of its own, made by its own factory, takes part in a tree like any layer.
class TaggedLayer : public kui::Layer {
 public:
  static std::shared_ptr<TaggedLayer> create() { return std::shared_ptr<TaggedLayer>(new TaggedLayer); }
  int tag = 7;

 private:
  TaggedLayer() = default;
};

TEST(ImageViewTest, LayerSubclassesJoinTheTree) {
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
