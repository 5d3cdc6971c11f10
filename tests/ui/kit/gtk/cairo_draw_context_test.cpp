// Drawing with cairo: fills, rounded corners and clips land on the pixels they name, text shows
// its ink inside its rectangle and no further, and a line cut with "…" keeps the attributes of the
// text on either side of the cut. A layer mask lets the layer show only as much as the mask's
// alpha; pictures made in memory draw like files.
#include "ui/kit/gtk/cairo_draw_context.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "tests/ui/kit/png_writer.h"
#include "ui/kit/gtk/pango_text_measurer.h"
#include "ui/kit/layer.h"
#include "ui/kit/offscreen_image.h"
#include "ui/kit/render.h"

namespace kui::gtk {
namespace {

class Surface {
 public:
  Surface(int width, int height) : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {
    cr_ = cairo_create(surface_);
  }
  ~Surface() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  cairo_t* cr() const { return cr_; }
  // A pixel as 0xAARRGGBB (premultiplied).
  uint32_t at(int x, int y) const {
    cairo_surface_flush(surface_);
    auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface_) +
                                                  y * cairo_image_surface_get_stride(surface_));
    return row[x];
  }
  // Pixels in the rectangle with some ink.
  int inked(int x0, int y0, int x1, int y1) const {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) count += (at(x, y) >> 24) > 0;
    }
    return count;
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

TEST(CairoDrawContextTest, ShapesAndClipsLandOnTheirPixels) {
  Surface surface(100, 100);
  ImageStore images;
  CairoDrawContext context(surface.cr(), images, std::make_shared<PangoTextMeasurer>());
  context.setFillColor(Color::rgb255(255, 0, 0));
  context.fillPath(Path::roundedRect(Rect(10, 10, 40, 40), CornerRadii::all(10)));
  EXPECT_EQ(surface.at(30, 30), 0xFFFF0000u);
  EXPECT_EQ(surface.at(11, 11), 0u) << "the rounded corner is empty";
  EXPECT_EQ(surface.at(55, 30), 0u);

  context.save();
  context.clipToRect(Rect(60, 60, 10, 10));
  context.setFillColor(Color::rgb255(0, 0, 255, 0.5));
  context.fillRect(Rect(0, 0, 100, 100));
  context.restore();
  EXPECT_EQ(surface.at(65, 65), 0x80000080u);
  EXPECT_EQ(surface.at(75, 65), 0u);
  context.setStrokeColor(Color::black());
  context.setLineWidth(2);
  context.strokeLine({0, 90}, {100, 90});
  EXPECT_EQ(surface.at(50, 90), 0xFF000000u);
}

TEST(CairoDrawContextTest, TextInksOnlyItsRectangle) {
  Surface surface(300, 60);
  ImageStore images;
  CairoDrawContext context(surface.cr(), images, std::make_shared<PangoTextMeasurer>());
  TextAttributes attributes;
  attributes.font = Font{"Helvetica Neue", 16, 5, 0};
  TextDrawOptions options;
  options.maxLines = 1;
  options.truncation = Truncation::kTail;
  context.drawText(AttributedText("A subject far too long for the space it has", attributes),
                   Rect(10, 10, 120, 30), options);
  EXPECT_GT(surface.inked(10, 10, 130, 40), 100);
  EXPECT_EQ(surface.inked(131, 0, 300, 60), 0) << "the cut line stays in its rectangle";
  EXPECT_EQ(surface.inked(0, 41, 300, 60), 0);
}

TEST(CairoDrawContextTest, AnUnderlineInksBelowTheBaselineInTheTextsColour) {
  Surface surface(200, 40);
  ImageStore images;
  auto measurer = std::make_shared<PangoTextMeasurer>();
  CairoDrawContext context(surface.cr(), images, measurer);
  TextAttributes plain;
  plain.font = Font{"Helvetica Neue", 16, 5, 0};
  plain.foregroundColor = Color::rgb255(0, 0, 255);
  TextAttributes underlined = plain;
  underlined.underlineStyle = 1;
  // "m" has no descender: below its baseline only an underline inks.
  context.drawText(AttributedText("mmmm", plain), Rect(0, 0, 100, 40));
  context.drawText(AttributedText("mmmm", underlined), Rect(100, 0, 100, 40));
  TextLayoutOptions options;
  options.width = 100;
  int baseline = static_cast<int>(measurer->layout(AttributedText("mmmm", plain), options).lines[0].baseline);
  EXPECT_EQ(surface.inked(0, baseline + 1, 100, baseline + 5), 0);
  EXPECT_GT(surface.inked(100, baseline + 1, 200, baseline + 5), 20);
  uint32_t darkest = 0;
  for (int y = baseline + 1; y < baseline + 5; ++y) darkest = std::max(darkest, surface.at(120, y));
  EXPECT_EQ(darkest & 0xFFFF00u, 0u) << "no red or green in the line: " << std::hex << darkest;
  EXPECT_GT(darkest & 0xFFu, 0u);
}

TEST(CairoDrawContextTest, ALineShowsTheSourcesAttributesOnBothSidesOfTheCut) {
  TextAttributes bold, plain;
  bold.font = Font{"Helvetica Neue", 12, 9, 0};
  plain.font = Font{"Helvetica Neue", 12, 5, 0};
  AttributedText source("Ann: hello there", bold);
  source.setAttributes({4, 12}, plain);
  auto line = [](std::string text, size_t location, size_t length, bool truncated) {
    TextLine l;
    l.text = std::move(text);
    l.range = {location, length};
    l.truncated = truncated;
    return l;
  };
  AttributedText whole = CairoDrawContext::shownText(source, line("Ann: hello there", 0, 16, false));
  EXPECT_EQ(whole, source);
  AttributedText tail = CairoDrawContext::shownText(source, line("Ann: he\xE2\x80\xA6", 0, 16, true));
  EXPECT_EQ(tail.text(), "Ann: he\xE2\x80\xA6");
  EXPECT_EQ(tail.attributesAt(0).font, bold.font);
  EXPECT_EQ(tail.attributesAt(6).font, plain.font);
  EXPECT_EQ(tail.attributesAt(7).font, plain.font);  // the ellipsis, as the character before it
  AttributedText middle = CairoDrawContext::shownText(source, line("An\xE2\x80\xA6there", 0, 16, true));
  EXPECT_EQ(middle.text(), "An\xE2\x80\xA6there");
  EXPECT_EQ(middle.attributesAt(0).font, bold.font);
  EXPECT_EQ(middle.attributesAt(6).font, plain.font);
  AttributedText head = CairoDrawContext::shownText(source, line("\xE2\x80\xA6there", 0, 16, true));
  EXPECT_EQ(head.attributesAt(0).font, plain.font);  // as the character after it
}

// A layer tree drawn into a clip: the layers wholly outside it draw nothing of their own, and a
// masking one nothing of its sublayers, yet a sublayer that stands inside the clip under a layer
// outside it is drawn; every layer that was looked at counts as displayed.
TEST(CairoDrawContextTest, LayersOutsideTheClipDrawNothingOfTheirOwn) {
  struct Counter : LayerDelegate {
    int drawn = 0;
    void drawLayer(Layer&, DrawContext& context) override {
      ++drawn;
      context.setFillColor(Color::rgb255(0, 255, 0));
      context.fillRect(Rect(0, 0, 10, 10));
    }
  };
  auto layer = [](const Rect& frame, Counter& counter) {
    std::shared_ptr<Layer> made = Layer::create();
    made->setFrame(frame);
    made->setDelegate(&counter);
    return made;
  };
  Counter root, outside, underOutside, masking, underMasking, inside;
  std::shared_ptr<Layer> tree = layer(Rect(0, 0, 200, 200), root);
  std::shared_ptr<Layer> away = layer(Rect(100, 100, 20, 20), outside);
  away->setBackgroundColor(Color::rgb255(255, 0, 0));
  away->addSublayer(layer(Rect(-90, -90, 10, 10), underOutside));  // at (10, 10) on the surface
  std::shared_ptr<Layer> masks = layer(Rect(150, 10, 20, 20), masking);
  masks->setMasksToBounds(true);
  std::shared_ptr<Layer> hidden = layer(Rect(-140, 0, 10, 10), underMasking);  // cut away by its mask
  masks->addSublayer(hidden);
  tree->addSublayer(away);
  tree->addSublayer(masks);
  tree->addSublayer(layer(Rect(30, 30, 10, 10), inside));

  Surface surface(200, 200);
  ImageStore images;
  cairo_rectangle(surface.cr(), 0, 0, 50, 50);
  cairo_clip(surface.cr());
  CairoDrawContext context(surface.cr(), images, std::make_shared<PangoTextMeasurer>());
  renderLayer(*tree, context);

  EXPECT_EQ(root.drawn, 1);
  EXPECT_EQ(outside.drawn, 0);
  EXPECT_EQ(underOutside.drawn, 1);
  EXPECT_EQ(surface.at(15, 15), 0xFF00FF00u) << "the sublayer inside the clip shows";
  EXPECT_EQ(masking.drawn, 0);
  EXPECT_EQ(underMasking.drawn, 0);
  EXPECT_EQ(inside.drawn, 1);
  EXPECT_FALSE(away->needsDisplay());
  EXPECT_FALSE(masks->needsDisplay());
}

TEST(CairoDrawContextTest, AMaskedLayerShowsOnlyThroughItsMasksAlpha) {
  std::shared_ptr<Layer> masked = Layer::create();
  masked->setFrame(Rect(10, 10, 40, 20));
  masked->setBackgroundColor(Color::rgb255(255, 0, 0));
  std::shared_ptr<Layer> mask = Layer::create();
  mask->setFrame(Rect(0, 0, 20, 20));  // the left half, opaque
  mask->setBackgroundColor(Color::black());
  std::shared_ptr<Layer> faint = Layer::create();
  faint->setFrame(Rect(20, 0, 10, 20));  // then a quarter of the rest at half
  faint->setBackgroundColor(Color::black(0.5));
  mask->addSublayer(faint);
  masked->setMask(mask);

  Surface surface(60, 40);
  ImageStore images;
  CairoDrawContext context(surface.cr(), images, std::make_shared<PangoTextMeasurer>());
  renderLayer(*masked, context);
  EXPECT_EQ(surface.at(15, 20), 0xFFFF0000u);
  EXPECT_EQ(surface.at(35, 20), 0x80800000u);
  EXPECT_EQ(surface.at(45, 20), 0u) << "no mask, no layer";
  EXPECT_EQ(surface.at(5, 5), 0u);
}

TEST(CairoDrawContextTest, PicturesMadeInMemoryDrawAndDecode) {
  // A picture of the offscreen image draws from the store while it is registered.
  OffscreenImage bitmap(Size(4, 4));
  Bitmap blue(1, 1);
  blue.rgba = {0, 0, 255, 255};
  const Image dot = ImagePixels::add(blue);
  bitmap.drawImage(dot, Rect(0, 0, 4, 4), CompositingOperation::kSourceOver);
  const Image made = bitmap.image();
  Surface surface(10, 10);
  ImageStore images;
  CairoDrawContext context(surface.cr(), images, std::make_shared<PangoTextMeasurer>());
  context.drawImage(made, Rect(0, 0, 4, 4), Rect(2, 2, 4, 4));
  EXPECT_EQ(surface.at(3, 3), 0xFF0000FFu);
  EXPECT_EQ(surface.at(7, 7), 0u);
  ImagePixels::remove(made.name);
  ImagePixels::remove(dot.name);

  // Cairo's own PNG files (their rows filtered) decode to the pixels it drew.
  cairo_surface_t* drawn = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 5, 3);
  cairo_t* cr = cairo_create(drawn);
  cairo_set_source_rgba(cr, 0.2, 0.6, 1, 1);
  cairo_rectangle(cr, 1, 0, 3, 2);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 1, 0, 0, 0.5);
  cairo_rectangle(cr, 0, 2, 5, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(
      drawn,
      [](void* out, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(drawn);
  std::optional<Bitmap> decoded = ImagePixels::decodePNG(png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pixelAt(0, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(decoded->pixelAt(2, 1), (std::array<uint8_t, 4>{51, 153, 255, 255}));
  EXPECT_EQ(decoded->pixelAt(4, 2)[3], 128);

  // What PNG decoding cannot read, GDK's decoder does: a JPEG, say.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 8);
  gdk_pixbuf_fill(pixbuf, 0x00FF00FF);
  gchar* jpeg = nullptr;
  gsize size = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &jpeg, &size, "jpeg", nullptr, nullptr));
  g_object_unref(pixbuf);
  std::optional<Bitmap> read = ImageStore::decode(std::string(jpeg, size), 1 << 24);
  g_free(jpeg);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->width, 16);
  EXPECT_EQ(read->height, 8);
  std::array<uint8_t, 4> middle = read->pixelAt(8, 4);
  EXPECT_LT(middle[0], 8);
  EXPECT_GT(middle[1], 247);
  EXPECT_EQ(middle[3], 255);
  EXPECT_FALSE(ImageStore::decode("not a picture", 1 << 24));
}

// A picture larger than the limit is refused by GDK's decoder as soon as its size is read, and by
// the PNG decoder before its pixels are made; one within the limit is read.
TEST(CairoDrawContextTest, PicturesBeyondTheLimitAreRefusedByEitherDecoder) {
  auto grey = [](uint32_t side) {
    kui_test::PNGFile file;
    file.width = file.height = side;
    file.colourType = PNG_COLOR_TYPE_GRAY;
    file.rows = [side](uint32_t) { return std::vector<png_byte>(side, 90); };
    return kui_test::writePNG(file);
  };
  const std::string large = grey(4097);  // just over 2^24 pixels
  ASSERT_FALSE(large.empty());
  EXPECT_FALSE(ImageStore::decode(large, uint64_t{1} << 24));
  EXPECT_FALSE(ImagePixels::decode(large));
  const std::string small = grey(64);
  EXPECT_FALSE(ImageStore::decode(small, 64 * 64 - 1));
  std::optional<Bitmap> read = ImageStore::decode(small, 64 * 64);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->pixelAt(63, 63), (std::array<uint8_t, 4>{90, 90, 90, 255}));
}

}  // namespace
}  // namespace kui::gtk
