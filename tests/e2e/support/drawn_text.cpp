#include "e2e/support/drawn_text.h"

#include <algorithm>
#include <memory>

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
