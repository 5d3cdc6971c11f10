#include "app/inbox/item_cell_view.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "app/bridge/date_text.h"
#include "app/bridge/lib_kestrun.h"
#include "app/bridge/triage_values.h"
#include "app/controls/palette.h"
#include "app/controls/text_drawing.h"
#include "app/controls/typography.h"
#include "app/controls/url_escaping.h"
#include "app/controls/view_geometry.h"
#include "app/inbox/anim_consts.h"
#include "app/inbox/item_cell_content_layer.h"
#include "app/inbox/item_gesture_helper.h"
#include "app/inbox/swipe_gesture_type.h"
#include "ui/kit/text_measurer.h"
#include "ui/kit/transaction.h"

namespace kestrun {

namespace {

constexpr double kRowHeight = ItemCellView::kRowHeight;
constexpr double kContentWidth = ItemCellView::kContentWidth;
// Where a triage's icon enters or leaves: just off the row's left or right edge.
constexpr double kIconOffLeft = -30;
constexpr double kIconOffRight = 352;
constexpr double kIconCentreY = 48;
constexpr double kIconSlideDuration = 0.29;
// The text column's right edge: the count box ends on it, the attachment mark left of the count.
constexpr double kTextRight = ItemCellView::kTextLeft + ItemCellView::kTextWidth;
constexpr double kCountSide = 20;
// An auto-swipe pill's closing margin after its text.
constexpr double kPillEndMargin = 5;
constexpr int32_t kSelected = KSMultiSelectableTableViewCell::kSelected;
constexpr int32_t kTopOfRun = KSMultiSelectableTableViewCell::kTopOfRun;
constexpr int32_t kBottomOfRun = KSMultiSelectableTableViewCell::kBottomOfRun;

// The row is laid out from the bottom left of its content area, y upwards; the kit draws from the
// top left. The content area is as high as the row, so a rect turns over its height.
kui::Rect fromContent(const kui::Rect& rect) {
  return {rect.minX(), kRowHeight - rect.maxY(), rect.width(), rect.height()};
}
kui::Rect fromContent(double x, double y, double width, double height) {
  return fromContent(kui::Rect(x, y, width, height));
}

// A row at one end of a selected run reaches one row height into the run, so that only the run's
// outer end shows rounded: the top row downwards, the bottom row upwards (content coordinates).
kui::Rect joinedToRun(const kui::Rect& rect, int32_t selectionState) {
  const bool top = (selectionState & kTopOfRun) != 0;
  const bool bottom = (selectionState & kBottomOfRun) != 0;
  if (top && !bottom) return {rect.minX(), rect.minY() - rect.height(), rect.width(), rect.height() * 2};
  if (bottom && !top) return {rect.minX(), rect.minY(), rect.width(), rect.height() * 2};
  return rect;
}

// The table's entry for `state`, indexed by its number; 0 (no icon) past either end.
template <size_t N>
int32_t entryAt(const int32_t (&table)[N], ItemState state) {
  const int32_t index = toInt(state);
  return index >= 0 && static_cast<size_t>(index) < N ? table[index] : 0;
}

// A selected row with rows of its run above and below.
bool insideRun(int32_t selectionState) {
  return (selectionState & kSelected) != 0 && (selectionState & (kTopOfRun | kBottomOfRun)) == 0;
}

// Draws the image at its own size centred in the rect (content coordinates), the offsets rounded
// up in single precision as the content's own drawing rounds them.
void drawImageCentered(kui::DrawContext& context, const kui::Image& image, const kui::Rect& rect) {
  const double x = rect.minX() + std::ceil(static_cast<float>((rect.width() - image.size.width) / 2));
  const double y = rect.minY() + std::ceil(static_cast<float>((rect.height() - image.size.height) / 2));
  context.drawImage(image, kui::Rect(kui::Point{}, image.size),
                    fromContent(x, y, image.size.width, image.size.height));
}

const kui::TextAttributes& snippetAttributes() {
  static const kui::TextAttributes attributes = [] {
    kui::TextAttributes a;
    a.font = PellavineFont::p();
    a.foregroundColor = PellavineColor::kestrunMediumGrayColor();
    kui::ParagraphStyle style;
    style.lineSpacing = 2;
    style.maximumLineHeight = 15;
    a.paragraphStyle = style;
    return a;
  }();
  return attributes;
}

const kui::TextAttributes& timeAttributes() {
  static const kui::TextAttributes attributes = KestrunTextAttributes::dictionaryWithFont(
      PellavineFont::p(), kui::TextAlignment::kRight, PellavineColor::kestrunMediumGrayColor());
  return attributes;
}

const kui::TextAttributes& countAttributes(bool withDrafts) {
  static const kui::TextAttributes plain = KestrunTextAttributes::dictionaryWithFont(
      PellavineFont::inboxThreadCountFont(), kui::TextAlignment::kCenter, kui::Color::white());
  static const kui::TextAttributes drafts = KestrunTextAttributes::dictionaryWithFont(
      PellavineFont::inboxThreadCountFont(), kui::TextAlignment::kCenter, PellavineColor::kestrunBlueColor());
  return withDrafts ? drafts : plain;
}

}  // namespace

ItemCellView::ItemCellView(const kui::Rect& frame) : KSMultiSelectableTableViewCell(frame) {
  setupLayers();
  resetStateWithGestureProgress(true);
}

ItemCellView::~ItemCellView() {
  contentLayer_->setDelegate(nullptr);
  borderLayer_->setDelegate(nullptr);
}

void ItemCellView::setupLayers() {
  // The kit animates nothing implicitly outside an animating transaction, so the row's own layer
  // needs no null actions.
  layer().setZPosition(100);

  swipeIcon_ = std::make_shared<kui::ImageView>();
  swipeIcon_->layer().setZPosition(101);
  addSubview(swipeIcon_);

  contentLayer_ = ItemCellContentLayer::create();
  contentLayer_->setFrame(contentRect_);
  contentLayer_->setZPosition(102);
  contentLayer_->setDelegate(this);
  layer().addSublayer(contentLayer_);

  borderLayer_ = kui::Layer::create();
  borderLayer_->setFrame(contentRect_);
  borderLayer_->setZPosition(103);
  borderLayer_->setOpacity(0.15);
  borderLayer_->setDelegate(this);
  layer().addSublayer(borderLayer_);

  gutterMask_ = kui::Layer::create();
  gutterMask_->setFrame({kContentWidth, 0, 16, kRowHeight});
  gutterMask_->setBackgroundColor(kui::Color::white());
  gutterMask_->setZPosition(104);
  layer().addSublayer(gutterMask_);
}

// Filling and state.

void ItemCellView::setItem(const Item& item, int32_t selectionState, ItemContext gestureContextType) {
  const std::string itemID = item.itemID();
  // The same item again in the same place is a live update of its data: the swipe it shows stays.
  // In another place the row is a reused one whose item moved there, maybe by that very swipe,
  // and it shows the item unswiped.
  resetStateWithGestureProgress(displayedItemID_ != itemID || gestureContextType_ != gestureContextType);

  displayedItemID_ = itemID;
  setSelectionState(selectionState);
  gestureContextType_ = gestureContextType;

  nameString_ = item.threadParticipantsWithFont(PellavineFont::p(), 223);
  titleString_ = item.threadSubject();
  // A "%" that starts no escape stays as it stands rather than losing the whole snippet.
  subtextString_ = percentDecodeLeniently(item.previewText());
  timestampString_ = KestrunUtilsDate::emailDateString(item.threadTimestamp());
  const int32_t count = item.threadCount();
  threadCountString_ = count >= 2 ? std::optional<std::string>(std::to_string(count)) : std::nullopt;
  itemState_ = item.state();
  threadHasAttachments_ = item.threadHasAttachments();
  threadHasDrafts_ = item.threadHasDrafts();

  setLeftIcon(item);
  redraw();
}

void ItemCellView::setLeftIcon(const Item& item) {
  if (gestureContextType_ == ItemContext::Sent || gestureContextType_ == ItemContext::Search) {
    // Where the item is now: later, inbox, archive, trash, list.
    static constexpr int32_t kByState[] = {0, 2, 5, 6, 7, 8};
    leftIconType_ = entryAt(kByState, itemState_);
    return;
  }

  autoSwipeField_ = item.autoSwipeField();
  autoSwipeItemState_ = item.autoSwipeItemState();
  autoSwipeState_ = item.autoSwipeState();
  if (!item.deferRead()) {
    leftIconType_ = 3;
  } else if (!item.threadRead()) {
    leftIconType_ = 1;
  } else if (autoSwipeState_ == AutoSwipeState::Active &&
             (autoSwipeItemState_ == itemState_ || gestureContextType_ == ItemContext::AutoSwiped)) {
    // Where the rule moved it: later, archive, trash, list; a rule back to the inbox shows nothing.
    static constexpr int32_t kByRuleState[] = {0, 9, 0, 10, 11, 12};
    leftIconType_ = entryAt(kByRuleState, autoSwipeItemState_);
  } else {
    leftIconType_ = itemState_ == ItemState::Later ? 2 : 0;
  }
}

void ItemCellView::resetStateWithGestureProgress(bool resetGestureProgress) {
  displayedItemID_.clear();
  nameString_.clear();
  titleString_.clear();
  subtextString_.clear();
  timestampString_.clear();
  threadCountString_.reset();
  threadHasAttachments_ = false;
  // Rows of the sent list and of search results do not read these: without this a reused row
  // would keep the pill of the item it showed before.
  autoSwipeItemState_ = ItemState::None;
  autoSwipeField_ = 0;
  autoSwipeState_ = AutoSwipeState::None;
  autoSwipePillRect_ = kui::Rect();
  highlightAutoSwipe_ = false;
  autoSwipePillWasClicked_ = false;
  setShouldDrawBottomSeparator(true);
  setShouldDrawTopSeparator(false);
  leftIconType_ = 0;
  if (resetGestureProgress) resetGestureProgressWithAnimation(false);
}

void ItemCellView::redraw() {
  contentLayer_->setNeedsDisplay();
  borderLayer_->setNeedsDisplay();
  setNeedsDisplay();
}

bool ItemCellView::inAutoSwipeState() const {
  return autoSwipeItemState_ != ItemState::None && autoSwipeState_ == AutoSwipeState::Suggested &&
         Api::autoSwipeEnabled();
}

ItemCellView::PillMetrics ItemCellView::pillMetrics(const kui::Size& measured, const kui::Font& font,
                                                    double maxWidth) {
  static constexpr double kMaxPillHeight = 17;
  const double h = measured.height - kui::TextMeasurer::current()->metrics(font).descender;
  return {h, std::ceil(static_cast<float>(std::min(h, kMaxPillHeight))), std::min(maxWidth, measured.width)};
}

// Pointer.

void ItemCellView::mouseMovedToPoint(kui::Point point) {
  const bool inside = autoSwipePillRect_.contains(point);
  if (inside && !highlightAutoSwipe_) {
    redrawContentAfterSettingAutoSwipePillHighlightTo(true);
  } else if (!inside && highlightAutoSwipe_ && !autoSwipePillWasClicked_) {
    redrawContentAfterSettingAutoSwipePillHighlightTo(false);
  }
}

void ItemCellView::mouseExited(const kui::Event& /*event*/) {
  if (highlightAutoSwipe_ && !autoSwipePillWasClicked_)
    redrawContentAfterSettingAutoSwipePillHighlightTo(false);
}

void ItemCellView::mouseDownAtPoint(kui::Point point) {
  if (autoSwipePillRect_.contains(point)) {
    autoSwipePillWasClicked_ = true;
    redrawContentAfterSettingAutoSwipePillHighlightTo(true);
    if (delegate_ != nullptr) delegate_->didClickAutoSwipeSuggestionPillInItemCellView(*this);
  } else if (delegate_ != nullptr) {
    delegate_->didClickItemCellView(*this);
  }
}

void ItemCellView::resetAutoSwipeSuggestionPillHighlight() {
  autoSwipePillWasClicked_ = false;
  redrawContentAfterSettingAutoSwipePillHighlightTo(false);
}

void ItemCellView::redrawContentAfterSettingAutoSwipePillHighlightTo(bool highlight) {
  highlightAutoSwipe_ = highlight;
  contentLayer_->setNeedsDisplay();
}

// Swipe display and triage.

void ItemCellView::animateToDistance(double distance) {
  scrollDistance_ = distance;
  updateScrollPosition();
}

void ItemCellView::updateScrollPosition() {
  kui::Transaction transaction;
  transaction.setDisableActions(true);

  const double d = scrollDistance_;
  const GestureType type = gestureTypeFromDistance(d);
  setMaskToColor(ItemGestureHelper::colorForGestureType(type, gestureContextType_));
  contentLayer_->setXPosition(d);

  const double gap = static_cast<double>(AnimConsts::integerForKey(AnimConsts::kSwipeIconGap));
  if (type != GestureType::None) {
    // The icon follows the content's edge.
    swipeIcon_->setImage(ItemGestureHelper::imageForGestureType(type, gestureContextType_));
    const double width = swipeIcon_->image() ? swipeIcon_->image()->size.width : 0;
    placeSwipeIcon(d < 0 ? kContentWidth + d + gap : d - gap - width);
    swipeIcon_->setAlpha(1);
  } else {
    // Under the short distance the short gesture's icon waits where it will be reached, fading in.
    swipeIcon_->setImage(ItemGestureHelper::imageForGestureType(
        d < 0 ? GestureType::ShortNegative : GestureType::ShortPositive, gestureContextType_));
    const double width = swipeIcon_->image() ? swipeIcon_->image()->size.width : 0;
    const double shortDistance = static_cast<double>(AnimConsts::inst().shortSwipeThreshold());
    placeSwipeIcon(d < 0 ? kContentWidth - shortDistance + gap : shortDistance - gap - width);
    const double maxAlpha = AnimConsts::floatForKey(AnimConsts::kSwipeIconUnactiveMaxAlpha);
    swipeIcon_->setAlpha(std::min(1.0, maxAlpha * std::fabs(d) / shortDistance));
  }
  prevUncommitedGestureType_ = type;
}

GestureType ItemCellView::gestureTypeFromDistance(double distance) const {
  return swipeGestureType(distance, true);  // a row shows no time condition
}

void ItemCellView::resetGestureProgressWithAnimation(bool animated) {
  if (animated) {
    const bool wasSelected = isSelected();
    std::weak_ptr<kui::View> weak = weak_from_this();
    contentLayer_->bounceBackToCenterWithCallback([weak, wasSelected] {
      std::shared_ptr<kui::View> view = weak.lock();
      if (!view) return;
      static_cast<ItemCellView&>(*view).setMaskToColor(
          wasSelected ? PellavineColor::kestrunLightestGrayColor() : kui::Color::white());
    });
  } else {
    contentLayer_->resetToCenter();
  }
  prevUncommitedGestureType_ = GestureType::None;
  currentGestureState_ = GestureState::None;
  swipeIcon_->setImage(nullptr);
  scrollDistance_ = 0;
}

void ItemCellView::animateToGestureState(GestureState gestureState, std::function<void()> onComplete) {
  // Behind the other subviews of its superview only: that orders nothing between rows, whose
  // views are not siblings of each other; a list wanting the leaving content to pass under the
  // neighbouring rows orders its row views itself. Re-adding removes the view first, which
  // costs it the keyboard and its constraints, so a row already at the back stays put.
  kui::View* parent = superview();
  if (parent != nullptr && parent->subviews().front().get() != this) {
    std::shared_ptr<kui::View> self = shared_from_this();
    parent->addSubview(self, kui::View::Ordering::kBelow, nullptr);
  }

  if (gestureState == GestureState::None) {
    resetGestureProgressWithAnimation(true);
    if (onComplete) onComplete();
    return;
  }
  if (gestureState == currentGestureState_) {
    if (onComplete) onComplete();
    return;
  }

  currentGestureState_ = gestureState;
  setMaskToColor(ItemGestureHelper::colorForGestureState(gestureState));
  const bool right = ItemGestureHelper::gestureTypeForGestureState(gestureState, gestureContextType_) ==
                     GestureType::ShortPositive;
  if (!swipeIcon_->image()) {
    // A triage without a drag (a key, a button): the icon crosses the whole row.
    kui::Transaction transaction;
    transaction.setDisableActions(true);
    swipeIcon_->setImage(ItemGestureHelper::imageForGestureState(gestureState));
    placeSwipeIcon(right ? kIconOffLeft : kIconOffRight);
    swipeIcon_->setAlpha(1);
  }
  {
    kui::Transaction transaction;
    transaction.setAnimationDuration(kIconSlideDuration);
    transaction.setTimingFunction(kui::TimingFunction::linear());
    kui::Rect frame = swipeIcon_->frame();
    frame.origin.x = right ? kIconOffRight : kIconOffLeft;
    swipeIcon_->setFrame(frame);
  }
  if (right) {
    contentLayer_->swipeRightWithCallback(std::move(onComplete));
  } else {
    contentLayer_->swipeLeftWithCallback(std::move(onComplete));
  }
}

void ItemCellView::setMaskToColor(std::optional<kui::Color> color) {
  // Swipe frames of one gesture type keep the colour: they only move the content.
  if (color == maskColor_) return;
  maskColor_ = std::move(color);
  setNeedsDisplay();
}

void ItemCellView::placeSwipeIcon(double x) {
  const kui::Size size = swipeIcon_->image() ? swipeIcon_->image()->size : kui::Size();
  swipeIcon_->setFrame({x, kIconCentreY - size.height / 2, size.width, size.height});
}

// Drawing.

void ItemCellView::drawLayer(kui::Layer& layer, kui::DrawContext& context) {
  context.save();
  // A layer's own drawing stays within its bounds: the shapes of a selected run reach a row
  // height past them so that only the run's outer end shows rounded, and must not paint over the
  // neighbouring rows.
  context.clipToRect(layer.bounds());
  if (&layer == borderLayer_.get()) {
    drawBorderLayer(context);
  } else if (&layer == contentLayer_.get()) {
    drawContentLayer(context);
  } else if (&layer == &this->layer()) {
    drawSwipeMask(context);
  }
  context.restore();
}

kui::Path ItemCellView::roundedPathForRect(const kui::Rect& rect, bool inset) {
  return kui::Path::roundedRect(inset ? rect.insetBy(0.5, 0.5) : rect, kui::CornerRadii::all(4));
}

void ItemCellView::drawCurvedRect(kui::DrawContext& context, const kui::Rect& rect, double radius,
                                  const kui::Color& color, bool fillRect) {
  if (fillRect) {
    context.setFillColor(color);
    context.fillPath(kui::Path::roundedRect(rect, kui::CornerRadii::all(radius)));
  } else {
    context.setStrokeColor(color);
    context.setLineWidth(1);
    context.strokePath(kui::Path::roundedRect(rect.insetBy(0.5, 0.5), kui::CornerRadii::all(radius)));
  }
}

ImageRef ItemCellView::iconImageForCurrentLeftIconType() const {
  switch (leftIconType_) {
    case 1:
      return PellavineImage::itemViewIconDot();
    case 2:
    case 4:
      return PellavineImage::itemViewIconClock();
    case 3:
      return PellavineImage::itemViewIconDotYellow();
    case 5:
      return PellavineImage::itemViewIconInbox();
    case 6:
      return PellavineImage::itemViewIconCheck();
    case 7:
      return PellavineImage::itemViewIconDelete();
    case 8:
      return PellavineImage::itemViewIconList();
    case 9:
      return PellavineImage::itemViewIconAutoSwipeClock();
    case 10:
      return PellavineImage::itemViewIconAutoSwipeCheck();
    case 11:
      return PellavineImage::itemViewIconAutoSwipeDelete();
    case 12:
      return PellavineImage::itemViewIconAutoSwipeList();
    default:
      return nullptr;
  }
}

void ItemCellView::drawSwipeMask(kui::DrawContext& context) {
  context.setFillColor(kui::Color::white());
  context.fillRect(bounds());
  if (!maskColor_) return;
  context.setFillColor(*maskColor_);
  const int32_t state = selectionState();
  if (insideRun(state)) {
    context.fillRect(fromContent(contentRect_));
  } else {
    context.fillPath(roundedPathForRect(fromContent(joinedToRun(contentRect_, state)), false));
  }
}

void ItemCellView::drawContentLayer(kui::DrawContext& context) {
  // The pill's place is stored again below whenever one is drawn.
  autoSwipePillRect_ = kui::Rect();
  const kui::Rect b(kui::Point{}, contentLayer_->bounds().size);
  const int32_t state = selectionState();

  // 1. Background.
  if (isSelected()) {
    context.setFillColor(PellavineColor::kestrunLightestGrayColor());
    if (insideRun(state)) {
      context.fillRect(fromContent(b));
    } else {
      context.fillPath(roundedPathForRect(fromContent(joinedToRun(b, state)), false));
    }
  } else {
    context.setFillColor(kui::Color::white());
    context.fillPath(roundedPathForRect(fromContent(b), false));
    if (shouldDrawBottomSeparator()) KestrunView::drawBottomSeparator(*this, context);
    if (shouldDrawTopSeparator()) KestrunView::drawTopSeparator(*this, context);
  }

  // 2. Count.
  double countWidth = 0;
  if (threadCountString_) {
    const kui::Rect box = fromContent(kTextRight - kCountSide, 46, kCountSide, kCountSide);
    if (threadHasDrafts_) {
      drawCurvedRect(context, box, 2, PellavineColor::inboxCellCountWithDraftsColor(), true);
      drawCurvedRect(context, box, 2, PellavineColor::kestrunBlueColor(), false);
    } else {
      drawCurvedRect(context, box, 2, PellavineColor::kestrunMediumLightGrayColor(), true);
    }
    context.drawText(kui::AttributedText(*threadCountString_, countAttributes(threadHasDrafts_)), box);
    countWidth = kCountSide;
  }

  // 3. Attachment mark.
  double attachmentWidth = 0;
  if (ImageRef mark = threadHasAttachments_ ? PellavineImage::itemRowStatusIconAttachment() : nullptr) {
    const kui::Size size = mark->size;
    const double x = kTextRight - countWidth - (size.width + 5);
    context.drawImage(*mark, kui::Rect(kui::Point{}, size), fromContent(x, 49, size.width, size.height));
    attachmentWidth = size.width + 5;
  }

  // 4. Participants and subject.
  drawParticipantString(context);
  drawTitleStringWithRightGutterWidth(context, countWidth + attachmentWidth + 4);

  // 5. Snippet; 6. time.
  context.drawText(kui::AttributedText(subtextString_, snippetAttributes()),
                   fromContent(kTextLeft, kSnippetBottom, kTextWidth, kSnippetHeight));
  context.drawText(kui::AttributedText(timestampString_, timeAttributes()),
                   fromContent(kTextLeft, kParticipantsBottom, kTextWidth, 20));

  // 7. Status icon.
  if (ImageRef icon = iconImageForCurrentLeftIconType()) {
    const kui::Size size = icon->size;
    const double x = std::ceil(16 - size.width / 2);
    const double y = std::ceil((kRowHeight - size.height) / 2);
    context.drawImage(*icon, kui::Rect(kui::Point{}, size), fromContent(x, y, size.width, size.height), 1);
  }
}

void ItemCellView::drawParticipantString(kui::DrawContext& context) {
  if (!(inAutoSwipeState() && isSenderOrRecipientAutoSwipe())) {
    drawInRectWithOptions(context, nameString_, fromContent(kTextLeft, kParticipantsBottom, 223, 20),
                          PellavineFont::p(), PellavineColor::kestrunDarkestGrayColor(), {});
    return;
  }
  const kui::Font& font = PellavineFont::inboxAutoSwipeParticipantFont();
  static constexpr double kMaxTextWidth = 202;
  kui::TextAttributes attributes;
  attributes.font = font;
  kui::TextLayoutOptions options;
  options.width = kMaxTextWidth;
  options.maxHeight = 17;
  const kui::Size measured =
      kui::TextMeasurer::current()->layout(kui::AttributedText(nameString_, attributes), options).size;
  const PillMetrics m = pillMetrics(measured, font, kMaxTextWidth);
  const double textY = kParticipantsBottom + std::ceil(static_cast<float>((m.pillHeight - m.textHeight) / 2));
  const kui::Color& textColor = drawPill(context, kParticipantsBottom, m);
  drawInRectWithOptions(context, nameString_,
                        fromContent(kTextLeft + kPillTextInset, textY, m.textWidth, m.textHeight), font,
                        textColor, {});
}

void ItemCellView::drawTitleStringWithRightGutterWidth(kui::DrawContext& context, double gutter) {
  const kui::TextDrawOptions truncated{.maxLines = 0, .truncation = kui::Truncation::kTail};
  if (!(inAutoSwipeState() && isItemAutoSwipe())) {
    drawInRectWithOptions(context, titleString_, fromContent(kTextLeft, 46, kTextWidth - gutter, 24),
                          PellavineFont::h2(), PellavineColor::kestrunDarkestGrayColor(), truncated);
    return;
  }
  const kui::Font& font = PellavineFont::inboxAutoSwipeTitleFont();
  const double maxWidth = kTextWidth - gutter - kPillTextInset - kPillEndMargin;
  const kui::Size measured = boundRectForUnwrappedTextWithSize(titleString_, {maxWidth, 17}, font).size;
  const PillMetrics m = pillMetrics(measured, font, maxWidth);
  const double textY = 48 + std::ceil(static_cast<float>((m.pillHeight - m.textHeight) / 2));
  const kui::Color& textColor = drawPill(context, 48, m);
  drawInRectWithOptions(context, titleString_,
                        fromContent(kTextLeft + kPillTextInset, textY, m.textWidth, m.textHeight), font,
                        textColor, truncated);
}

const kui::Color& ItemCellView::drawPill(kui::DrawContext& context, double y, const PillMetrics& metrics) {
  const kui::Rect pill =
      fromContent(kTextLeft, y, metrics.textWidth + kPillTextInset + kPillEndMargin, metrics.pillHeight);
  autoSwipePillRect_ = pill;
  const kui::Color& color = PellavineColor::textColorForString(autoSwipeItemState_);
  drawCurvedRect(context, pill, 8, color, highlightAutoSwipe_);
  if (ImageRef icon =
          PellavineImage::iconForAutoSwipePillWithItemState(autoSwipeItemState_, highlightAutoSwipe_)) {
    drawImageCentered(context, *icon, {34, y, 14, metrics.pillHeight});
  }
  static const kui::Color white = kui::Color::white();
  return highlightAutoSwipe_ ? white : color;
}

void ItemCellView::drawBorderLayer(kui::DrawContext& context) {
  if (!isSelected()) return;
  const kui::Rect r = borderLayer_->frame();
  const int32_t state = selectionState();
  context.setStrokeColor(PellavineColor::kestrunBlackColor());
  context.setLineWidth(1);
  if (insideRun(state)) {
    // Open at both ends: the sides only show, the top edge lies beyond the row.
    const kui::Rect up(r.minX(), r.minY(), r.width(), r.height() * 2);
    context.strokePath(kui::Path::rect(fromContent(up).insetBy(0.5, 0.5)));
  } else {
    context.strokePath(roundedPathForRect(fromContent(joinedToRun(r, state)), true));
  }
  // Rows that have the run continue below them get a faint line at their foot.
  if ((state & kBottomOfRun) == 0) {
    context.setFillColor(kui::Color::black(0.4));
    KestrunView::drawBottomSeparatorWithMarginUsePresetColor(*this, context, 1, false);
  }
}

}  // namespace kestrun
