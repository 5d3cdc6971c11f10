// Drawing into GTK render nodes: each script of drawing gives, once GTK draws its nodes, the pixels
// the cairo backend draws for it (within antialiasing), through GTK's own nodes where it has them
// (colours, borders, text, clips, groups) and through cairo nodes only for the rest (masked groups
// among them).
#include "ui/kit/gtk/snapshot_draw_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

#include "ui/kit/gtk/cairo_draw_context.h"
#include "ui/kit/gtk/pango_text_measurer.h"
#include "ui/kit/layer.h"
#include "ui/kit/render.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace kui::gtk {
namespace {

using kui::testing::installRealBackend;

constexpr int kSize = 120;

struct Pixels {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  ~Pixels() { cairo_surface_destroy(surface); }
  uint32_t at(int x, int y) const {
    auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                  y * cairo_image_surface_get_stride(surface));
    return row[x];
  }
};

// How many nodes of each kind a tree holds.
void countKinds(GskRenderNode* node, std::map<GskRenderNodeType, int>& kinds) {
  if (node == nullptr) return;
  GskRenderNodeType type = gsk_render_node_get_node_type(node);
  ++kinds[type];
  switch (type) {
    case GSK_CONTAINER_NODE:
      for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i) {
        countKinds(gsk_container_node_get_child(node, i), kinds);
      }
      break;
    case GSK_CLIP_NODE: countKinds(gsk_clip_node_get_child(node), kinds); break;
    case GSK_ROUNDED_CLIP_NODE: countKinds(gsk_rounded_clip_node_get_child(node), kinds); break;
    case GSK_TRANSFORM_NODE: countKinds(gsk_transform_node_get_child(node), kinds); break;
    case GSK_OPACITY_NODE: countKinds(gsk_opacity_node_get_child(node), kinds); break;
    default: break;
  }
}

// GTK registers its kinds of node as it starts on a display.
class SnapshotDrawContextTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(installRealBackend()); }
};

TEST_F(SnapshotDrawContextTest, NodesDrawWhatCairoDraws) {
  auto measurer = std::make_shared<PangoTextMeasurer>();
  ImageStore images;
  const Color red = Color::rgb255(220, 30, 30), blue = Color::rgb255(20, 60, 230, 0.8);
  auto in = [](Font font, Color color) {
    TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = color;
    return attributes;
  };
  // A picture of 20 by 20 pixels, a gradient from red to blue, for the scripts that draw one.
  const std::string picture = ::testing::TempDir() + "snapshot-draw-context-picture.png";
  {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20);
    cairo_t* cr = cairo_create(surface);
    cairo_pattern_t* ramp = cairo_pattern_create_linear(0, 0, 20, 20);
    cairo_pattern_add_color_stop_rgb(ramp, 0, 1, 0, 0);
    cairo_pattern_add_color_stop_rgb(ramp, 1, 0, 0, 1);
    cairo_set_source(cr, ramp);
    cairo_paint(cr);
    cairo_pattern_destroy(ramp);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(surface, picture.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
  }
  struct Script {
    const char* what;
    std::function<void(DrawContext&)> draw;
    bool cairoNodes;  // whether some of it needs cairo nodes
  };
  std::vector<Script> scripts = {
      {"rectangles and rounded rectangles",
       [&](DrawContext& c) {
         c.setFillColor(red);
         c.fillRect(Rect(10, 10, 50, 30));
         c.setFillColor(blue);
         c.fillPath(Path::roundedRect(Rect(30, 30, 60, 60), CornerRadii{12, 0, 20, 4}));
       },
       false},
      {"strokes of rectangles, rounded ones and straight lines",
       [&](DrawContext& c) {
         c.setStrokeColor(red);
         c.strokeRect(Rect(10.5, 10.5, 40, 20));
         c.setLineWidth(3);
         c.strokePath(Path::roundedRect(Rect(20, 40, 70, 50), CornerRadii::all(8)));
         c.setLineWidth(2);
         c.strokeLine({5, 100}, {110, 100});
         c.strokeLine({100, 5}, {100, 60});
       },
       false},
      {"clips, transforms and groups, nested and restored",
       [&](DrawContext& c) {
         c.save();
         c.translate(20, 10);
         c.clipToPath(Path::roundedRect(Rect(0, 0, 60, 60), CornerRadii::all(15)));
         c.beginTransparencyGroup(0.5);
         c.clipToRect(Rect(0, 0, 40, 80));
         c.setFillColor(red);
         c.fillRect(Rect(-10, -10, 100, 100));
         c.endTransparencyGroup();
         c.setFillColor(blue);
         c.fillRect(Rect(45, 45, 40, 40));  // the group's clip is gone, the rounded one holds
         c.restore();
         c.save();
         c.translate(0, 120);
         c.scale(1, -1);  // as a view that is not flipped draws
         c.setFillColor(red);
         c.fillRect(Rect(90, 5, 20, 10));
         c.restore();
         c.fillRect(Rect(0, 110, 10, 10));  // after every restore: in place again
       },
       false},
      {"text in colours, wrapped and cut",
       [&](DrawContext& c) {
         AttributedText text("Ann wrote a long line that wraps ", in(Font{"Helvetica Neue", 13, 5, 0}, red));
         text.append("and is cut", in(Font{"Helvetica Neue", 13, Font::kBoldWeight, 0}, blue));
         c.drawText(text, Rect(5, 5, 110, 40), TextDrawOptions{2, Truncation::kTail});
         c.save();
         c.translate(10, 60);
         c.drawText(AttributedText("Moved", in(Font{"Helvetica Neue", 17, 5, 0}, Color::black())),
                    Rect(0, 0, 100, 30));
         c.restore();
       },
       false},
      {"ovals, diagonal strokes and gradients",
       [&](DrawContext& c) {
         c.setFillColor(red);
         c.fillPath(Path::oval(Rect(10, 10, 50, 40)));
         c.setStrokeColor(blue);
         c.setLineWidth(2);
         c.strokeLine({0, 0}, {100, 90});
         c.fillGradient(Path::rect(Rect(60, 60, 50, 50)), Gradient{{{0, red}, {1, blue}}}, {60, 60}, {110, 110});
       },
       true},
      {"shapes, gradients and pictures under a scale, a flip and a rotation",
       [&](DrawContext& c) {
         c.save();
         c.translate(10.5, 0);
         c.scale(0.5, 0.5);  // as a layer part way through a scale animation
         c.fillGradient(Path::rect(Rect(0, 0, 80, 80)), Gradient{{{0, red}, {1, blue}}}, {0, 0}, {80, 80});
         c.drawImage(Image{picture, Size{20, 20}}, Rect(0, 0, 20, 20), Rect(120, 0, 80, 80));
         c.restore();
         c.save();
         c.translate(0, 120);
         c.scale(1, -1);
         c.setFillColor(red);
         c.fillPath(Path::oval(Rect(10, 10, 50, 30)));
         c.restore();
         c.save();
         c.translate(80, 60);
         c.rotate(0.7);
         c.setStrokeColor(blue);
         c.setLineWidth(3);
         c.strokePath(Path::oval(Rect(0, 0, 30, 20)));
         c.restore();
       },
       true},
      {"masked groups, one inside another, under a move and a clip",
       [&](DrawContext& c) {
         c.save();
         c.translate(10, 10);
         c.clipToRect(Rect(0, 0, 100, 90));
         c.beginMaskedGroup();
         c.setFillColor(red);
         c.fillRect(Rect(0, 0, 100, 100));
         c.beginMaskedGroup();
         c.setFillColor(blue);
         c.fillRect(Rect(20, 20, 60, 60));
         c.beginMask();
         c.setFillColor(Color::black());
         c.fillPath(Path::oval(Rect(20, 20, 60, 60)));
         c.endMaskedGroup();
         c.beginMask();
         c.setFillColor(Color::black(0.6));
         c.fillPath(Path::roundedRect(Rect(5, 5, 90, 90), CornerRadii::all(20)));
         c.endMaskedGroup();
         c.restore();
         c.setFillColor(blue);
         c.fillRect(Rect(0, 110, 10, 10));  // after the groups: drawn as nodes again
       },
       true},
  };
  // A masked layer half scrolled out of the clip, with a sublayer far from its origin that is on
  // screen: the sublayer is judged where the group's own moves put it.
  std::shared_ptr<Layer> host = Layer::create();
  host->setAnchorPoint({0, 0});
  host->setBounds(Rect(0, 0, 100, 200));
  host->setPosition({10, 0});
  host->setBackgroundColor(red);
  std::shared_ptr<Layer> mask = Layer::create();
  mask->setAnchorPoint({0, 0});
  mask->setBounds(Rect(0, 0, 100, 200));
  mask->setPosition({0, 0});
  mask->setBackgroundColor(Color::black(0.8));
  host->setMask(mask);
  std::shared_ptr<Layer> inner = Layer::create();
  inner->setAnchorPoint({0, 0});
  inner->setBounds(Rect(0, 0, 40, 40));
  inner->setPosition({20, 150});
  inner->setBackgroundColor(blue);
  host->addSublayer(inner);
  scripts.push_back({"a masked layer partly scrolled out, its sublayer off its origin",
                     [&](DrawContext& c) {
                       c.save();
                       c.clipToRect(Rect(0, 0, kSize, 100));
                       c.translate(0, -100);
                       renderLayer(*host, c);
                       c.restore();
                     },
                     true});
  scripts.push_back({"a masked group far from the origin, scaled down and rotated into view",
                     [&](DrawContext& c) {
                       c.save();
                       c.translate(10, 10);
                       c.rotate(0.2);
                       c.scale(0.01, 0.01);
                       c.beginMaskedGroup();
                       c.setFillColor(red);
                       c.fillRect(Rect(5000, 1000, 4000, 4000));
                       c.beginMask();
                       c.setFillColor(Color::black());
                       c.fillPath(Path::oval(Rect(5000, 1000, 4000, 4000)));
                       c.endMaskedGroup();
                       c.restore();
                     },
                     true});
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.what);
    Pixels wanted;
    {
      cairo_t* cr = cairo_create(wanted.surface);
      CairoDrawContext context(cr, images, measurer);
      script.draw(context);
      cairo_destroy(cr);
    }
    GtkSnapshot* snapshot = gtk_snapshot_new();
    {
      SnapshotDrawContext context(snapshot, Rect(0, 0, kSize, kSize), images, measurer);
      script.draw(context);
    }
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    ASSERT_NE(node, nullptr);
    std::map<GskRenderNodeType, int> kinds;
    countKinds(node, kinds);
    EXPECT_EQ(kinds[GSK_CAIRO_NODE] > 0, script.cairoNodes);
    Pixels drawn;
    cairo_t* cr = cairo_create(drawn.surface);
    gsk_render_node_draw(node, cr);
    cairo_destroy(cr);
    gsk_render_node_unref(node);
    cairo_surface_flush(wanted.surface);
    cairo_surface_flush(drawn.surface);

    int differing = 0, inked = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        uint32_t a = wanted.at(x, y), b = drawn.at(x, y);
        inked += a != 0;
        for (int shift = 0; shift < 32; shift += 8) {
          if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 48) {
            ++differing;
            break;
          }
        }
      }
    }
    EXPECT_GT(inked, 100);
    // Antialiased edges, and glyphs placed at a fraction of a pixel, may differ a little.
    EXPECT_LT(differing, inked / 50) << "of " << inked << " inked pixels";
  }
}

// Translucent text keeps its own transparency when the cairo backend drew translucent text just
// before (Pango's renderer, shared by the process, would lend it that text's).
TEST_F(SnapshotDrawContextTest, TranslucentTextKeepsItsAlphaAfterCairoText) {
  auto measurer = std::make_shared<PangoTextMeasurer>();
  ImageStore images;
  auto inAlpha = [](double alpha) {
    TextAttributes attributes;
    attributes.font = Font{"Helvetica Neue", 17, Font::kBoldWeight, 0};
    attributes.foregroundColor = Color{0, 0, 0, alpha};
    return attributes;
  };
  GtkSnapshot* snapshot = gtk_snapshot_new();
  {
    SnapshotDrawContext context(snapshot, Rect(0, 0, kSize, kSize), images, measurer);
    context.drawText(AttributedText("Half", inAlpha(0.5)), Rect(5, 5, 100, 30));
  }
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  ASSERT_NE(node, nullptr);
  auto mostOpaque = [&] {
    Pixels drawn;
    cairo_t* cr = cairo_create(drawn.surface);
    gsk_render_node_draw(node, cr);
    cairo_destroy(cr);
    cairo_surface_flush(drawn.surface);
    int most = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) most = std::max(most, static_cast<int>(drawn.at(x, y) >> 24));
    }
    return most;
  };
  const int alone = mostOpaque();
  EXPECT_NEAR(alone, 128, 2);
  for (double alpha : {0.9, 1.0}) {
    Pixels elsewhere;
    cairo_t* cr = cairo_create(elsewhere.surface);
    {
      CairoDrawContext context(cr, images, measurer);
      context.drawText(AttributedText("Before", inAlpha(alpha)), Rect(5, 5, 100, 30));
    }
    cairo_destroy(cr);
    EXPECT_EQ(mostOpaque(), alone) << "after cairo drew text at " << alpha;
  }
  gsk_render_node_unref(node);
}

// Text in a colour of no alpha draws nothing (Pango would take an alpha of 0 for none given).
TEST_F(SnapshotDrawContextTest, ClearTextDrawsNothing) {
  ImageStore images;
  TextAttributes attributes;
  attributes.font = Font{"Helvetica Neue", 17, Font::kBoldWeight, 0};
  attributes.foregroundColor = Color{0, 0, 0, 0};
  Pixels drawn;
  cairo_t* cr = cairo_create(drawn.surface);
  {
    CairoDrawContext context(cr, images, std::make_shared<PangoTextMeasurer>());
    context.drawText(AttributedText("Clear", attributes), Rect(5, 5, 100, 30));
  }
  cairo_destroy(cr);
  cairo_surface_flush(drawn.surface);
  int inked = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) inked += drawn.at(x, y) != 0;
  }
  EXPECT_EQ(inked, 0);
}

// Work outside the clip leaves no node at all, text included.
TEST_F(SnapshotDrawContextTest, WorkOutsideTheClipMakesNoNodes) {
  ImageStore images;
  GtkSnapshot* snapshot = gtk_snapshot_new();
  {
    SnapshotDrawContext context(snapshot, Rect(0, 0, 100, 100), images, std::make_shared<PangoTextMeasurer>());
    context.setFillColor(Color::black());
    context.fillRect(Rect(0, 200, 50, 50));
    context.strokeLine({0, 300}, {50, 300});
    context.save();
    context.translate(0, 150);
    context.drawText(AttributedText("hidden", TextAttributes{}), Rect(0, 0, 100, 20));
    context.restore();
    context.clipToRect(Rect(0, 0, 10, 10));
    context.fillRect(Rect(20, 20, 10, 10));  // inside the first clip, outside the second
  }
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  std::map<GskRenderNodeType, int> kinds;
  countKinds(node, kinds);
  EXPECT_EQ(kinds[GSK_COLOR_NODE], 0);
  EXPECT_EQ(kinds[GSK_TEXT_NODE], 0);
  EXPECT_EQ(kinds[GSK_CAIRO_NODE], 0);
  if (node != nullptr) gsk_render_node_unref(node);
}

// Inside a masked group the moves and clips go to the group's own drawing; whether something may
// show is judged by them too.
TEST_F(SnapshotDrawContextTest, AMaskedGroupJudgesWhatShowsByItsOwnMoves) {
  ImageStore images;
  GtkSnapshot* snapshot = gtk_snapshot_new();
  {
    SnapshotDrawContext context(snapshot, Rect(0, 0, 100, 100), images,
                                std::make_shared<PangoTextMeasurer>());
    context.translate(0, -100);
    context.beginMaskedGroup();
    context.translate(0, 150);
    EXPECT_TRUE(context.mayShow(Rect(0, 0, 10, 10)));
    EXPECT_FALSE(context.mayShow(Rect(0, 200, 10, 10)));
    context.clipToRect(Rect(0, 0, 10, 10));
    EXPECT_FALSE(context.mayShow(Rect(30, 30, 10, 10)));
    context.beginMask();
    context.endMaskedGroup();
  }
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  if (node != nullptr) gsk_render_node_unref(node);
}

// Whether a layer can show is judged where its transforms (its own and its superlayers') put it:
// a layer whose frame lies outside the clip but which a scale or rotation brings into it draws,
// and one that a scale takes out of the clip does not.
TEST_F(SnapshotDrawContextTest, LayersAreJudgedWhereTheirTransformsPutThem) {
  struct Counter : LayerDelegate {
    int drawn = 0;
    void drawLayer(Layer& layer, DrawContext& context) override {
      ++drawn;
      context.setFillColor(Color::black());
      context.fillRect(Rect(Point{0, 0}, layer.bounds().size));
    }
  };
  struct Case {
    const char* name;
    Rect bounds;    // of the layer drawn
    Point position;
    double scale;
    double rotation;
    double outerScale;  // of its superlayer, anchored at the clip's origin
    bool shows;
  };
  const double quarter = M_PI / 4;
  const Case cases[] = {
      {"in the clip", Rect(0, 0, 10, 10), {25, 25}, 1, 0, 1, true},
      {"outside", Rect(0, 0, 10, 10), {65, 65}, 1, 0, 1, false},
      {"scaled up into the clip", Rect(0, 0, 10, 10), {58, 58}, 3, 0, 1, true},
      {"rotated into the clip", Rect(0, 0, 100, 4), {75, 75}, 1, quarter, 1, true},
      {"under a superlayer scaled down into the clip", Rect(0, 0, 40, 40), {140, 140}, 1, 0, 0.25, true},
      {"under a superlayer scaled up out of the clip", Rect(0, 0, 10, 10), {40, 40}, 1, 0, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Counter drawn;
    std::shared_ptr<Layer> root = Layer::create();
    root->setBounds(Rect(0, 0, 400, 400));
    root->setAnchorPoint({0, 0});
    root->setPosition({0, 0});
    root->setScale(c.outerScale);
    std::shared_ptr<Layer> layer = Layer::create();
    layer->setBounds(c.bounds);
    layer->setPosition(c.position);
    layer->setScale(c.scale);
    layer->setRotation(c.rotation);
    layer->setDelegate(&drawn);
    root->addSublayer(layer);

    ImageStore images;
    GtkSnapshot* snapshot = gtk_snapshot_new();
    {
      SnapshotDrawContext context(snapshot, Rect(0, 0, 50, 50), images, std::make_shared<PangoTextMeasurer>());
      renderLayer(*root, context);
    }
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    EXPECT_EQ(drawn.drawn, c.shows ? 1 : 0);
    EXPECT_FALSE(layer->needsDisplay());
    if (node != nullptr) gsk_render_node_unref(node);
  }
}

}  // namespace
}  // namespace kui::gtk
