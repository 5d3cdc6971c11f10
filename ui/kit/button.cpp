/*
 * Draws a push button, check box or radio button and turns clicks into state changes and actions.
 * A press starts tracking, drags switch the highlight, and a release inside advances the state and
 * sends the action; performClick() and a matching key equivalent do the same without tracking.
 * State and highlight select the picture and title through showsAlternate().
 */
#include "ui/kit/button.h"

#include <algorithm>
#include <cmath>

#include "ui/kit/draw_context.h"
#include "ui/kit/text_measurer.h"

namespace kui {

namespace {

constexpr double kPadding = 12;

bool isOnOffType(ButtonType type) {
  return type == ButtonType::kToggle || type == ButtonType::kPushOnPushOff || type == ButtonType::kOnOff ||
         type == ButtonType::kSwitch || type == ButtonType::kRadio;
}

bool hasBox(ButtonType type) { return type == ButtonType::kSwitch || type == ButtonType::kRadio; }

}  // namespace

void Button::setButtonType(ButtonType type) {
  type_ = type;
  // The border does not come back when the type later changes to one without a box.
  if (hasBox(type)) bordered_ = false;
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void Button::setTitle(std::string title) {
  title_ = std::move(title);
  attributedTitle_.reset();
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void Button::setAttributedTitle(std::optional<AttributedText> title) {
  // The plain title follows the styled one, so passing nullopt later shows the same words in the
  // button's own font and tint.
  if (title) title_ = title->text();
  attributedTitle_ = std::move(title);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void Button::setAlternateTitle(std::string title) {
  alternateTitle_ = std::move(title);
  attributedAlternateTitle_.reset();
  setNeedsDisplay();
}

void Button::setAttributedAlternateTitle(std::optional<AttributedText> title) {
  if (title) alternateTitle_ = title->text();
  attributedAlternateTitle_ = std::move(title);
  setNeedsDisplay();
}

void Button::setImage(Image image) {
  image_ = std::move(image);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void Button::setAlternateImage(Image image) {
  alternateImage_ = std::move(image);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void Button::setBordered(bool bordered) {
  bordered_ = bordered;
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void Button::setContentTintColor(const Color& color) {
  tint_ = color;
  setNeedsDisplay();
}

void Button::setState(int state) {
  // Mixed without permission becomes on, and so does a value that is none of the three states.
  if (state == kMixedState && !allowsMixed_) state = kOnState;
  if (state != kMixedState && state != kOffState) state = kOnState;
  if (state == state_) return;
  state_ = state;
  invalidateIntrinsicContentSize();  // an on button may show a picture or title of another size
  setNeedsDisplay();
}

void Button::highlight(bool highlighted) {
  if (highlighted == highlighted_) return;
  highlighted_ = highlighted;
  setNeedsDisplay();
}

void Button::setPeriodicDelay(double delay, double interval) {
  // Read when a timer is scheduled: a new delay counts from the next press, a new interval from
  // the next start of the repeats.
  periodicDelay_ = delay;
  periodicInterval_ = interval;
}

bool Button::showsAlternate() const {
  // The momentary kind shows its alternate only while highlighted, the on-off kinds only while on,
  // so a mixed box keeps its normal picture and title.
  if (type_ == ButtonType::kMomentaryChange) return highlighted_;
  return isOnOffType(type_) && state_ == kOnState;
}

const Image& Button::displayedImage() const {
  return showsAlternate() && alternateImage_.isValid() ? alternateImage_ : image_;
}

AttributedText Button::displayedTitle() const {
  bool alternate = showsAlternate() && !alternateTitle_.empty();
  const std::optional<AttributedText>& attributed = alternate ? attributedAlternateTitle_ : attributedTitle_;
  // A styled title is shown as given: the tint and the dimming of a disabled button reach only
  // plain ones, where a tint alpha of 0.5 becomes 0.2.
  if (attributed) return *attributed;
  TextAttributes attributes;
  attributes.font = font();
  attributes.foregroundColor = isEnabled() ? tint_ : tint_.withAlpha(tint_.alpha * 0.4);
  return AttributedText(alternate ? alternateTitle_ : title_, attributes);
}

void Button::advanceState() {
  // A click never turns a radio button off, and nothing here touches its neighbours. For the other
  // on-off types, off and mixed both go to on.
  if (type_ == ButtonType::kRadio) {
    setState(kOnState);
  } else if (isOnOffType(type_)) {
    setState(state_ == kOnState ? kOffState : kOnState);
  }
}

void Button::performClick() {
  if (!isEnabled()) return;
  // State first, so that the action's receiver reads the new one.
  advanceState();
  sendAction();
}

bool Button::performKeyEquivalent(const Event& event) {
  if (keyEquivalent_.empty() || !isEnabled() || isHiddenOrHasHiddenAncestor())
    return Control::performKeyEquivalent(event);
  if (!event.matchesKeyEquivalent(keyEquivalent_, keyMask_)) return Control::performKeyEquivalent(event);
  performClick();
  return true;
}

bool Button::inside(const Event& event) const {
  return bounds().contains(convertPointFromView(event.locationInWindow, nullptr));
}

void Button::mouseDown(const Event&) {
  if (!isEnabled()) return;
  tracking_ = true;
  highlight(true);
  if (!isContinuous()) return;
  // The timer callbacks hold a raw pointer to the button, so each firing checks this weak one
  // before it touches a member.
  std::weak_ptr<View> self = weak_from_this();
  periodic_ = Timer::scheduled(seconds(periodicDelay_), false, [this, self] {
    if (self.expired() || !tracking_) return;
    sendAction();
    // Replaces the one-shot timer. With a delay of 0.4 and an interval of 0.1, actions go out at
    // about 0.4, 0.5 and 0.6 seconds. The repeats pause while the pointer is dragged outside, as
    // the highlight is off then, and resume when it returns.
    periodic_ = Timer::scheduled(seconds(periodicInterval_), true, [this, self] {
      if (!self.expired() && tracking_ && highlighted_) sendAction();
    });
  });
}

void Button::mouseDragged(const Event& event) {
  if (tracking_) highlight(inside(event));
}

void Button::mouseUp(const Event& event) {
  if (!tracking_) return;
  // Tracking ends and the timer stops before the action, so no repeat follows the release. A
  // continuous button still sends one last action when released inside.
  tracking_ = false;
  stopPeriodic();
  highlight(false);
  if (!inside(event)) return;
  advanceState();
  sendAction();
}

void Button::stopPeriodic() { periodic_.invalidate(); }

Size Button::markSize() const {
  const Image& image = displayedImage();
  return image.isValid() ? image.size : Size(kBoxSize, kBoxSize);
}

void Button::drawBox(DrawContext& context, const Rect& box) const {
  Path outline = type_ == ButtonType::kRadio ? Path::oval(box.insetBy(0.5, 0.5))
                                             : Path::roundedRect(box.insetBy(0.5, 0.5), CornerRadii::all(3));
  context.setStrokeColor(Color::white(0.55));
  context.strokePath(outline);
  context.setFillColor(Color::black());
  if (state_ == kOnState) {
    context.fillPath(type_ == ButtonType::kRadio ? Path::oval(box.insetBy(4, 4))
                                                 : Path::rect(box.insetBy(3, 3)));
  } else if (state_ == kMixedState) {
    // In a box 14 wide the bar is 8 wide and 2 high, across the middle.
    context.fillRect(Rect(box.minX() + 3, box.midY() - 1, box.width() - 6, 2));
  }
}

Size Button::intrinsicContentSize() const {
  const std::shared_ptr<const TextMeasurer> measurer = TextMeasurer::current();
  AttributedText title = displayedTitle();
  double lineHeight = std::ceil(measurer->metrics(font()).lineHeight);
  Size text{title.isEmpty() ? 0 : std::ceil(measurer->lineWidth(title)), title.isEmpty() ? 0 : lineHeight};
  Size content{text.width + image_.size.width, std::max(text.height, image_.size.height)};
  if (hasBox(type_)) {
    Size mark = markSize();
    return {mark.width + (text.width > 0 ? kBoxGap + text.width : 0), std::max(mark.height, text.height)};
  }
  // A title of 40 by 17 without a picture gives 64 by 25; 22 is the least height.
  if (bordered_) return {content.width + 2 * kPadding, std::max(content.height + 8, 22.0)};
  return content;
}

void Button::drawRect(DrawContext& context, const Rect&) {
  Rect b = bounds();
  Rect titleRect = b;
  if (bordered_) {
    Path bezel = Path::roundedRect(b.insetBy(0.5, 0.5), CornerRadii::all(4));
    context.setFillColor(highlighted_ ? Color::white(0.85) : Color::white());
    context.fillPath(bezel);
    context.setStrokeColor(Color::white(0.7));
    context.strokePath(bezel);
  }
  const Image& image = displayedImage();
  if (hasBox(type_)) {
    Size mark = markSize();
    Rect box(b.minX(), b.minY() + (b.height() - mark.height) / 2, mark.width, mark.height);
    if (image.isValid()) {
      context.drawImage(image, Rect({0, 0}, image.size), box, isEnabled() ? 1 : 0.5);
    } else {
      drawBox(context, box);
    }
    // Clamped to zero, as a button narrower than its mark and gap would give a negative width.
    titleRect =
        Rect(box.maxX() + kBoxGap, b.minY(), std::max(0.0, b.maxX() - box.maxX() - kBoxGap), b.height());
  } else if (image.isValid()) {
    Rect at(b.midX() - image.size.width / 2, b.midY() - image.size.height / 2, image.size.width,
            image.size.height);
    context.drawImage(image, Rect({0, 0}, image.size), at, isEnabled() ? 1 : 0.5);
  }
  AttributedText title = displayedTitle();
  // An empty title has no runs, so runs().front() below needs this return.
  if (title.isEmpty()) return;
  const std::shared_ptr<const TextMeasurer> measurer = TextMeasurer::current();
  // The title is one line, cut at the button's edges when too wide. One that aligns itself (by its
  // paragraph style) and a check box's are laid out across the title rectangle; any other starts
  // where it is in the middle.
  double oneLine = measurer->lineWidth(title);
  // The width is rounded up so that a fraction of a point does not wrap the line and double the
  // height.
  double height = measurer->boundingRect(title, std::ceil(oneLine)).height();
  // The first run's paragraph style speaks for the whole title.
  const std::optional<ParagraphStyle>& style = title.runs().front().attributes.paragraphStyle;
  bool acrossTheRect = hasBox(type_) || (style && style->alignment != TextAlignment::kNatural);
  double x =
      acrossTheRect ? titleRect.minX() : titleRect.minX() + std::max(0.0, (titleRect.width() - oneLine) / 2);
  TextDrawOptions options;
  options.maxLines = 1;
  options.truncation = Truncation::kTail;
  context.drawText(
      title, Rect(x, titleRect.minY() + (titleRect.height() - height) / 2, titleRect.maxX() - x, height),
      options);
}

}  // namespace kui
