#include "notification_card.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "labels.h"
#include "ui/kit/screen.h"

namespace kestrun_run {

namespace {

// The card sits this far inside the window, which stands for the desktop around it, and inside
// the screen's corner.
constexpr double kMargin = 8;
constexpr double kPadding = 14;
constexpr double kBadgeHeight = 20;
// What the desktop draws in: the card on a strip of the screen's colour.
const kui::Color kDesktop = kui::Color::white(0.82);
const kui::Color kSecondaryText = kui::Color::white(0.38);
const kui::Color kBadgeRed = kui::Color::rgb255(230, 60, 50);

std::shared_ptr<kui::Label> textLabel(const kui::Rect& frame, const kui::Font& font,
                                      const kui::Color& color) {
  auto made = label(frame, "", font);
  made->setTextColor(color);
  made->setLineBreakMode(kui::LineBreakMode::kTruncatingTail);
  return made;
}

constexpr double kTitleTop = 34;
constexpr double kTitleHeight = 20;

}  // namespace

// The window's content: the labels pass the clicks on them up to it.
class NotificationCard::Surface : public kui::View {
 public:
  using kui::View::View;

  std::function<void()> clicked;

  void mouseDown(const kui::Event&) override {}
  // A press dragged off the card and released elsewhere is no click, as with a button.
  void mouseUp(const kui::Event& event) override {
    if (clicked && bounds().contains(convertPointFromView(event.locationInWindow, nullptr))) clicked();
  }
};

NotificationCard::NotificationCard() {
  surface_ = std::make_shared<Surface>(kui::Rect(0, 0, kWidth, kHeight));
  window_ = std::make_shared<kui::Window>(kui::Rect(0, 0, kWidth, kHeight), kui::kWindowStyleBorderless);
  window_->setContentView(surface_);
  window_->setTitle(kTitle);
  window_->setLevel(kui::kFloatingWindowLevel);
  kui::View& content = *surface_;
  content.layer().setBackgroundColor(kDesktop);

  const double inner = kWidth - 2 * kMargin;
  auto card = std::make_shared<kui::View>(kui::Rect(kMargin, kMargin, inner, kHeight - 2 * kMargin));
  card->layer().setBackgroundColor(kui::Color::white());
  card->layer().setCornerRadius(10);
  card->layer().setBorderWidth(1);
  card->layer().setBorderColor(kui::Color::white(0.72));
  content.addSubview(card);

  const double width = inner - 2 * kPadding;
  // What the picture is: the application's name and the card's own label.
  auto heading =
      textLabel(kui::Rect(kPadding, 10, width - 60, 18), font(11, kui::Font::kBoldWeight), kSecondaryText);
  heading->setStringValue("KESTRUN \u00b7 " + std::string(kTitle));
  card->addSubview(heading);
  badge_ = label(kui::Rect(inner - kPadding - kBadgeHeight, 9, kBadgeHeight, kBadgeHeight), "",
                 font(12, kui::Font::kBoldWeight));
  badge_->setTextColor(kui::Color::white());
  badge_->setAlignment(kui::TextAlignment::kCenter);
  badge_->layer().setBackgroundColor(kBadgeRed);
  badge_->layer().setCornerRadius(kBadgeHeight / 2);
  card->addSubview(badge_);

  title_ = textLabel(kui::Rect(kPadding, kTitleTop, width, kTitleHeight), font(14, kui::Font::kBoldWeight),
                     kui::Color::black());
  subtitle_ = textLabel(kui::Rect(kPadding, 55, width, 18), font(13), kui::Color::black());
  text_ = textLabel(kui::Rect(kPadding, 74, width, 36), font(13), kSecondaryText);
  text_->setMaximumNumberOfLines(2);
  text_->setVerticallyCentered(false);
  for (const auto& part : {title_, subtitle_, text_}) card->addSubview(part);
}

NotificationCard::~NotificationCard() { window_->close(); }

void NotificationCard::setClickHandler(std::function<void()> handler) {
  surface_->clicked = std::move(handler);
}

kui::Rect NotificationCard::titleFrame() {
  return kui::Rect(kMargin + kPadding, kMargin + kTitleTop, kWidth - 2 * kMargin - 2 * kPadding,
                   kTitleHeight);
}

void NotificationCard::show(const kui::UserNotification& notification,
                            const std::optional<std::string>& badge) {
  title_->setStringValue(notification.title);
  subtitle_->setStringValue(notification.subtitle);
  text_->setStringValue(notification.informativeText);
  badge_->setStringValue(badge.value_or(""));
  badge_->setHidden(!badge || badge->empty());
  if (badge) {
    // Round for one figure, a pill for more, its right edge kept.
    const double width = std::max(kBadgeHeight, badge_->intrinsicContentSize().width + 12);
    kui::Rect frame = badge_->frame();
    frame.origin.x = frame.maxX() - width;
    frame.size.width = width;
    badge_->setFrame(frame);
  }

  const std::vector<kui::Screen> screens = kui::AppServices::shared()->screens();
  if (!screens.empty()) {
    const kui::Rect& visible = screens.front().visibleFrame;
    window_->setFrameOrigin(kui::Point(visible.maxX() - kWidth - kMargin, visible.minY() + kMargin));
  }
  window_->orderFront();
}

}  // namespace kestrun_run
