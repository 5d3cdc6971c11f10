#include "e2e/support/drawn_text.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/controls/ks_view.h"
#include "app/controls/labels.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/window.h"

namespace e2e {

using kui::testing::Picture;

namespace {

constexpr uint32_t kLabelGround = 0xffffffffu;
// Around the label, so that nothing of the window's own edge is read as ink.
constexpr double kLabelMargin = 20;

}  // namespace

std::optional<Picture> drawnText(const std::string& text, const kui::Font& font, const kui::Color& color,
                                 kui::Size size) {
  if (!kui::testing::installRealBackend()) return std::nullopt;
  auto content = std::make_shared<kestrun::KSView>(
      kui::Rect(0, 0, size.width + 2 * kLabelMargin, size.height + 2 * kLabelMargin));
  content->setBackgroundColor(kui::Color::white());
  auto label = std::make_shared<kestrun::KTLabel>(kui::Rect({kLabelMargin, kLabelMargin}, size));
  label->setFont(font);
  label->setTextColor(color);
  label->setAlignment(kui::TextAlignment::kCenter);
  label->setStringValue(text);
  content->addSubview(label);
  auto window = std::make_shared<kui::Window>(content->frame(), kui::kWindowStyleBorderless);
  window->setContentView(content);
  std::optional<Picture> drawn;
  if (kui::testing::showAndWait(window) && kui::testing::waitForFrame(*window)) drawn = kui::testing::capture(*window);
  // Left shown, it would cover the program's windows, which show at the same corner.
  window->close();
  if (!drawn) return std::nullopt;

  int left = drawn->width(), top = drawn->height(), right = -1, bottom = -1;
  for (int y = 0; y < drawn->height(); ++y) {
    for (int x = 0; x < drawn->width(); ++x) {
      if (drawn->at(x, y) == kLabelGround) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return std::nullopt;
  return drawn->crop(left, top, right - left + 1, bottom - top + 1);
}

bool showsPart(const Picture& picture, const Picture& part, kui::Rect area) {
  return wherePart(picture, part, area).has_value();
}

std::optional<kui::Point> wherePart(const Picture& picture, const Picture& part, kui::Rect area) {
  const int fromX = std::max(0, static_cast<int>(area.origin.x)), fromY = std::max(0, static_cast<int>(area.origin.y));
  const int toX = std::min(picture.width() - part.width(), static_cast<int>(area.origin.x + area.size.width));
  const int toY = std::min(picture.height() - part.height(), static_cast<int>(area.origin.y + area.size.height));
  for (int y = fromY; y <= toY; ++y) {
    for (int x = fromX; x <= toX; ++x) {
      bool same = true;
      for (int py = 0; py < part.height() && same; ++py)
        same = std::equal(part.row(py), part.row(py) + part.width(), picture.row(y + py) + x);
      if (same) return kui::Point{static_cast<double>(x), static_cast<double>(y)};
    }
  }
  return std::nullopt;
}

}  // namespace e2e

namespace e2e {

namespace drawn_text {

// How much the ink of a span may differ, as a share of the text's own, and still be the text: a
// glyph a pixel off moves some of its ink to a neighbour beyond the three summed, a few hundredths;
// a label differing in one letter of ten differs by a tenth of its ink twice over (the letter's
// missing and the other's added).
constexpr long kInkToleranceDivisor = 5;

int ink(const Picture& picture, int x, int y) { return 255 - static_cast<int>((picture.at(x, y) >> 8) & 0xff); }

// Whether the ink of `part` and `text` (the same size), summed along each column (or each line),
// differs by more than the tolerance.
bool inkDiffers(const Picture& part, const Picture& text, bool columns) {
  const int length = columns ? text.width() : text.height(), across = columns ? text.height() : text.width();
  std::vector<long> a(static_cast<size_t>(length) + 2), b(a.size());
  for (int i = 0; i < length; ++i)
    for (int j = 0; j < across; ++j) {
      a[static_cast<size_t>(i) + 1] += columns ? ink(part, i, j) : ink(part, j, i);
      b[static_cast<size_t>(i) + 1] += columns ? ink(text, i, j) : ink(text, j, i);
    }
  long off = 0, total = 0;
  for (size_t i = 1; i + 1 < a.size(); ++i) {
    off += std::labs((a[i - 1] + a[i] + a[i + 1]) - (b[i - 1] + b[i] + b[i + 1]));
    total += b[i - 1] + b[i] + b[i + 1];
  }
  return total == 0 || off * kInkToleranceDivisor > total;
}

bool blank(const Picture& picture) {
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (picture.at(x, y) != kLabelGround) return false;
  return true;
}

}  // namespace drawn_text

std::optional<kui::Point> findsText(const Picture& picture, const Picture& text, kui::Rect area) {
  using drawn_text::blank;
  using drawn_text::inkDiffers;
  const int fromX = std::max(2, static_cast<int>(area.origin.x)), fromY = static_cast<int>(area.origin.y);
  const int toX = std::min(static_cast<int>(area.maxX()), picture.width() - text.width() - 2);
  const int toY = std::min(static_cast<int>(area.maxY()), picture.height() - text.height());
  for (int y = fromY; y <= toY; ++y)
    for (int x = fromX; x <= toX; ++x) {
      if (!blank(picture.crop(x - 2, y, 2, text.height())) || !blank(picture.crop(x + text.width(), y, 2, text.height())))
        continue;
      const Picture part = picture.crop(x, y, text.width(), text.height());
      if (!inkDiffers(part, text, true) && !inkDiffers(part, text, false)) return kui::Point(x, y);
    }
  return std::nullopt;
}

}  // namespace e2e
