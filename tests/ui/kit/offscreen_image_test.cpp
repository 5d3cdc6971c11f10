// Off-screen images: the three operators land on the pixels they name and nowhere else, images
// scale into their rectangle, pixels come from memory or from PNG files, and layer masks record
// where the renderer draws them.
#include "ui/kit/offscreen_image.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/layer.h"
#include "ui/kit/render.h"

namespace kui {
namespace {

using Pixel = std::array<uint8_t, 4>;

// A memory image of one colour, dropped when the fixture goes.
class Images {
 public:
  ~Images() {
    for (const Image& image : made_) ImagePixels::remove(image.name);
  }
  Image solid(int width, int height, Pixel colour) {
    Bitmap bitmap(width, height);
    for (size_t i = 0; i < bitmap.rgba.size(); i += 4)
      std::copy(colour.begin(), colour.end(), bitmap.rgba.begin() + i);
    return keep(ImagePixels::add(std::move(bitmap)));
  }
  Image keep(Image image) {
    made_.push_back(image);
    return image;
  }

 private:
  std::vector<Image> made_;
};

constexpr Pixel kRed = {255, 0, 0, 255};
constexpr Pixel kBlue = {0, 0, 255, 255};
constexpr Pixel kGreen = {0, 255, 0, 255};
constexpr Pixel kClear = {0, 0, 0, 0};

TEST(OffscreenImageTest, EachOperatorCompositesOnlyInsideItsRectangle) {
  Images images;
  const Image blue = images.solid(2, 1, kBlue);
  const Image halfRed = images.solid(2, 1, {255, 0, 0, 128});
  const Image green = images.solid(4, 1, kGreen);
  struct Case {
    const char* name;
    CompositingOperation operation;
    Pixel insideOverBlue;   // at x 1, where blue lies under the drawn image
    Pixel insideOverClear;  // at x 2, drawn but with nothing under it
  };
  // The half-transparent red is drawn over x 1 and 2; blue lies at x 0 and 1.
  const Case cases[] = {
      {"source-over", CompositingOperation::kSourceOver, {128, 0, 127, 255}, {255, 0, 0, 128}},
      {"source-in", CompositingOperation::kSourceIn, {255, 0, 0, 128}, kClear},
      {"destination-over", CompositingOperation::kDestinationOver, kBlue, {255, 0, 0, 128}},
  };
  for (const Case& c : cases) {
    OffscreenImage bitmap(Size(4, 1));
    bitmap.drawImage(blue, Point(0, 0), CompositingOperation::kSourceOver);
    bitmap.drawImage(halfRed, Point(1, 0), c.operation);
    EXPECT_EQ(bitmap.pixels().pixelAt(0, 0), kBlue) << c.name << ": left of the rectangle";
    EXPECT_EQ(bitmap.pixels().pixelAt(1, 0), c.insideOverBlue) << c.name;
    EXPECT_EQ(bitmap.pixels().pixelAt(2, 0), c.insideOverClear) << c.name;
    EXPECT_EQ(bitmap.pixels().pixelAt(3, 0), kClear) << c.name << ": right of the rectangle";
  }

  // A card behind a picture kept to a mask: the picture where the mask is, the card elsewhere.
  OffscreenImage card(Size(4, 1));
  card.drawImage(images.solid(2, 1, {0, 0, 0, 255}), Point(1, 0), CompositingOperation::kSourceOver);
  card.drawImage(halfRed, Point(1, 0), CompositingOperation::kSourceIn);
  card.drawImage(green, Point(0, 0), CompositingOperation::kDestinationOver);
  EXPECT_EQ(card.pixels().pixelAt(0, 0), kGreen);
  EXPECT_EQ(card.pixels().pixelAt(1, 0), (Pixel{128, 127, 0, 255}));
  EXPECT_EQ(card.pixels().pixelAt(3, 0), kGreen);
}

TEST(OffscreenImageTest, ImagesScaleIntoTheirRectangleAndMissingOnesDrawClear) {
  Images images;
  Bitmap quarters(2, 2);
  const Pixel corners[] = {kRed, kBlue, kGreen, {255, 255, 255, 255}};
  for (size_t i = 0; i < 4; ++i)
    std::copy(corners[i].begin(), corners[i].end(), quarters.rgba.begin() + i * 4);
  const Image picture = images.keep(ImagePixels::add(quarters));
  EXPECT_EQ(picture.size, Size(2, 2));

  OffscreenImage bitmap(Size(9, 9));
  bitmap.drawImage(picture, Rect(1, 1, 8, 8), CompositingOperation::kSourceOver);
  EXPECT_EQ(bitmap.pixels().pixelAt(0, 0), kClear);
  EXPECT_EQ(bitmap.pixels().pixelAt(1, 1), kRed);
  EXPECT_EQ(bitmap.pixels().pixelAt(8, 1), kBlue);
  EXPECT_EQ(bitmap.pixels().pixelAt(1, 8), kGreen);
  EXPECT_EQ(bitmap.pixels().pixelAt(8, 8), (Pixel{255, 255, 255, 255}));

  // Made smaller, a picture is averaged: no source pixel is skipped.
  OffscreenImage small(Size(1, 1));
  small.drawImage(picture, Rect(0, 0, 1, 1), CompositingOperation::kSourceOver);
  EXPECT_EQ(small.pixels().pixelAt(0, 0), (Pixel{128, 128, 128, 255}));

  // What has no pixels is a transparent picture: over, it changes nothing; in, it clears.
  bitmap.drawImage(Image{"no-such-picture", Size(4, 4)}, Point(1, 1), CompositingOperation::kSourceOver);
  EXPECT_EQ(bitmap.pixels().pixelAt(1, 1), kRed);
  bitmap.drawImage(Image{"no-such-picture", Size(4, 4)}, Point(1, 1), CompositingOperation::kSourceIn);
  EXPECT_EQ(bitmap.pixels().pixelAt(1, 1), kClear);
  EXPECT_EQ(bitmap.pixels().pixelAt(8, 8), (Pixel{255, 255, 255, 255}));
}

TEST(OffscreenImageTest, TheImageIsASnapshotThatDrawsUntilRemoved) {
  Images images;
  OffscreenImage bitmap(Size(3, 2));
  bitmap.drawImage(images.solid(1, 1, kRed), Rect(0, 0, 3, 2), CompositingOperation::kSourceOver);
  const Image made = images.keep(bitmap.image());
  bitmap.drawImage(images.solid(1, 1, kBlue), Rect(0, 0, 3, 2), CompositingOperation::kSourceOver);
  EXPECT_EQ(made.size, Size(3, 2));
  ASSERT_NE(ImagePixels::pixelsOf(made), nullptr);
  EXPECT_EQ(ImagePixels::pixelsOf(made)->pixelAt(2, 1), kRed) << "later drawing does not reach the image";
  ImagePixels::remove(made.name);
  EXPECT_EQ(ImagePixels::pixelsOf(made), nullptr);
}

TEST(OffscreenImageTest, PNGRoundTripsAndFilesAreReadByPath) {
  Bitmap bitmap(3, 2);
  for (size_t i = 0; i < bitmap.rgba.size(); ++i) bitmap.rgba[i] = static_cast<uint8_t>(i * 37);
  const std::string png = ImagePixels::encodePNG(bitmap);
  EXPECT_EQ(ImagePixels::decodePNG(png), bitmap);

  const std::string path = (std::filesystem::temp_directory_path() /
                            ("offscreen-image-test-" + std::to_string(::getpid()) + ".png"))
                               .string();
  std::ofstream(path, std::ios::binary) << png;
  std::shared_ptr<const Bitmap> read = ImagePixels::pixelsOf(Image{path, Size(3, 2)});
  std::filesystem::remove(path);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(*read, bitmap);

  // A header claiming more pixels than any picture here has is refused before room is made.
  std::string huge = png;
  huge.replace(16, 8, std::string("\x00\x00\x20\x00\x00\x00\x20\x00", 8));  // 8192 x 8192
  for (const std::string& bad :
       {std::string(), std::string("\xff\xd8\xff\0 a picture", 14), png.substr(0, 40), huge}) {
    EXPECT_FALSE(ImagePixels::decodePNG(bad)) << bad.size();
    EXPECT_FALSE(ImagePixels::imageWithData(bad)) << "no decoder is installed headless";
  }
  Images images;
  std::optional<Image> decoded = ImagePixels::imageWithData(png);
  ASSERT_TRUE(decoded);
  images.keep(*decoded);
  EXPECT_EQ(decoded->size, Size(3, 2));
}

// Layer masks: the masked layer draws as the content of a masked group, the mask after it.
class ColouredLayer : public LayerDelegate {
 public:
  void drawLayer(Layer& layer, DrawContext& context) override {
    context.setFillColor(Color::white());
    context.fillRect(layer.bounds());
  }
};

TEST(LayerMaskTest, TheMaskDrawsAfterTheLayersWholeContent) {
  ColouredLayer content;
  std::shared_ptr<Layer> root = Layer::create();
  std::shared_ptr<Layer> masked = Layer::create();
  masked->setFrame({10, 20, 30, 30});
  masked->setBackgroundColor(Color::black());
  masked->setDelegate(&content);
  std::shared_ptr<Layer> sub = Layer::create();
  sub->setFrame({0, 0, 5, 5});
  sub->setBackgroundColor(Color::rgb255(255, 0, 0));
  masked->addSublayer(sub);
  std::shared_ptr<Layer> mask = Layer::create();
  mask->setFrame({2, 2, 20, 20});
  mask->setBackgroundColor(Color::black());
  masked->setMask(mask);
  root->addSublayer(masked);
  EXPECT_EQ(mask->superlayer(), nullptr) << "a mask is no sublayer";

  RecordingDrawContext context;
  renderLayer(*root, context);
  EXPECT_EQ(context.operations(), (std::vector<std::string>{
                                      "save",
                                      "save",
                                      "translate(10, 20)",
                                      "beginMaskedGroup",
                                      "fill rect(0, 0, 30, 30) #000000FF",
                                      "fill rect(0, 0, 30, 30) #FFFFFFFF",
                                      "save",
                                      "fill rect(0, 0, 5, 5) #FF0000FF",
                                      "restore",
                                      "beginMask",
                                      "save",
                                      "translate(2, 2)",
                                      "fill rect(0, 0, 20, 20) #000000FF",
                                      "restore",
                                      "endMaskedGroup",
                                      "restore",
                                      "restore",
                                  }));

  masked->setMask(nullptr);
  context.clear();
  renderLayer(*masked, context);
  EXPECT_EQ(std::count(context.operations().begin(), context.operations().end(), "beginMask"), 0);
}

}  // namespace
}  // namespace kui
