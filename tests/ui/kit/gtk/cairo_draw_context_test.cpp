// Drawing with cairo: fills, rounded corners and clips land on the pixels they name, text shows
// its ink inside its rectangle and no further, and a line cut with "…" keeps the attributes of the
// text on either side of the cut.
#include "ui/kit/gtk/cairo_draw_context.h"

#include <gtest/gtest.h>

#include "ui/kit/gtk/pango_text_measurer.h"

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
  context.drawText(AttributedText("A subject far too long for the space it has", attributes), Rect(10, 10, 120, 30),
                   options);
  EXPECT_GT(surface.inked(10, 10, 130, 40), 100);
  EXPECT_EQ(surface.inked(131, 0, 300, 60), 0) << "the cut line stays in its rectangle";
  EXPECT_EQ(surface.inked(0, 41, 300, 60), 0);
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

}  // namespace
}  // namespace kui::gtk
