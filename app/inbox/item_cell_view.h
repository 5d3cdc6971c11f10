// The row of one conversation in the inbox list: 96 points high, a status icon on the left, the
// participants, the subject, a two-line snippet, the time, the number of e-mails, an attachment
// mark, the selection background and outline, and, for an item with a pending auto-swipe
// suggestion, a pill around the participants or the subject that the user can click.
//
// During a swipe the row slides its content sideways over a coloured mask that shows the icon of
// the action the gesture would take (animateToDistance); when a triage is decided the content
// slides out of the row, or springs back (animateToGestureState). The list controller makes,
// fills and drives the rows and hears their clicks through ItemCellViewDelegate.
//
// Layers, back to front: the row's own layer (z 100) draws the swipe mask; the swipe icon, an
// image view (z 101); the content layer (z 102, frame (0, 0, 336, 96)) carries the text and moves;
// the selection outline (z 103, the same frame, opacity 0.15); a white gutter strip right of the
// content (z 104, frame (336, 0, 16, 96)). The row draws all three of its own layers, each within
// its bounds. Only a change of the data, the selection or the pill highlight marks the content
// layer for drawing; a swipe frame moves it, without animation, and marks the mask alone.
//
// Geometry: the content is laid out from the bottom left of its area, y growing upwards (the
// numbers in item_cell_view.cpp read that way), and turned into the kit's top-left coordinates
// where it is drawn. Points handed to the pointer methods, and autoSwipePillFrame(), are in the
// row's own (top-left) coordinates.
//
// Auto-swipe fields: the sent list and search results (contexts 7 and 9) do not read them, and
// resetStateWithGestureProgress clears them, so a reused row never shows a stale pill there.
//
// Ownership: made with std::make_shared and owned by the table; the delegate is not owned and is
// cleared by its owner before it goes. Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/conversation_values.h"
#include "app/bridge/triage_values.h"
#include "app/controls/named_images.h"
#include "app/inbox/ks_multi_selectable_table_view_controller.h"
#include "ui/kit/color.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/font.h"
#include "ui/kit/geometry.h"
#include "ui/kit/image_view.h"
#include "ui/kit/layer.h"
#include "ui/kit/path.h"

namespace kestrun {

class ItemCellContentLayer;
class ItemCellView;

// What a row tells the list controller about clicks.
class ItemCellViewDelegate {
 public:
  // The row was clicked outside its suggestion pill.
  virtual void didClickItemCellView(ItemCellView& row) = 0;
  // The row's suggestion pill was clicked.
  virtual void didClickAutoSwipeSuggestionPillInItemCellView(ItemCellView& row) = 0;

 protected:
  ~ItemCellViewDelegate() = default;
};

class ItemCellView : public KSMultiSelectableTableViewCell {
 public:
  static constexpr double kRowHeight = 96;
  static constexpr double kContentWidth = 336;
  // The column of the row's texts (participants, subject, snippet, time and the count), from
  // kTextLeft of the content; left of it stands the status icon. A suggestion pill around a sender
  // or a recipient starts at kTextLeft too.
  static constexpr double kTextLeft = 32;
  static constexpr double kTextWidth = 288;
  // Rows lay out from their bottom edge up: these are distances above the row's bottom.
  // The participants line (and the time beside it) sits kParticipantsBottom above it.
  static constexpr double kParticipantsBottom = 68;
  // The snippet's box.
  static constexpr double kSnippetBottom = 8;
  static constexpr double kSnippetHeight = 35;
  // An auto-swipe pill begins with its icon; its text starts this far into the pill.
  static constexpr double kPillTextInset = 16;

  explicit ItemCellView(const kui::Rect& frame = kui::Rect(0, 0, kContentWidth + 16, kRowHeight));
  ~ItemCellView() override;

  // Filling and state.

  // Shows the item with the selection state bits in the list of the context type, in five steps:
  // reset (the swipe too when the item is another one), the id, selection and context, the texts
  // and flags, the left icon, redraw.
  void setItem(const Item& item, int32_t selectionState, ItemContext gestureContextType);
  // Clears the item's id, texts, attachment flag, auto-swipe fields and pill; bottom separator
  // on, top separator off, no left icon; with `resetGestureProgress` also the swipe, at once.
  void resetStateWithGestureProgress(bool resetGestureProgress);
  // Marks the content, the outline and the mask for drawing.
  void redraw() override;

  const std::string& displayedItemID() const { return displayedItemID_; }
  void setDisplayedItemID(std::string itemID) { displayedItemID_ = std::move(itemID); }
  ItemCellViewDelegate* delegate() const { return delegate_; }
  void setDelegate(ItemCellViewDelegate* delegate) { delegate_ = delegate; }
  // Where the pill was last drawn; the zero rect when none.
  const kui::Rect& autoSwipePillFrame() const { return autoSwipePillRect_; }

  // A suggestion is pending (suggested state, a destination state) and the preference is on.
  bool inAutoSwipeState() const;
  // The suggestion is about this conversation (field 30), or about its sender or recipient (31,
  // 32).
  bool isItemAutoSwipe() const { return autoSwipeField_ == kConversationField; }
  bool isSenderOrRecipientAutoSwipe() const {
    return autoSwipeField_ == kSenderField || autoSwipeField_ == kRecipientField;
  }

  // What the row shows, for the list controller and tests. The left icon type: 0 none, 1 unread,
  // 2 deferred, 3 back from a deferral and not read since, 4 the clock too (no rule gives it), in
  // the sent list and search results 5 inbox, 6 archived, 7 trashed, 8 in a list, and 9 to 12
  // moved by an auto-swipe rule to later, archive, trash, a list.
  int32_t leftIconType() const { return leftIconType_; }
  const std::string& nameString() const { return nameString_; }
  const std::string& timestampString() const { return timestampString_; }
  const std::optional<std::string>& threadCountString() const { return threadCountString_; }
  bool highlightAutoSwipe() const { return highlightAutoSwipe_; }
  bool autoSwipePillWasClicked() const { return autoSwipePillWasClicked_; }

  // Pointer, forwarded by the list controller with points in the row's coordinates.

  // Into the pill: highlighted; out of it: not, unless the pill was clicked.
  void mouseMovedToPoint(kui::Point point);
  void mouseExited(const kui::Event& event) override;
  // On the pill: it stays highlighted and the delegate hears of a pill click; elsewhere a row
  // click.
  void mouseDownAtPoint(kui::Point point);
  void resetAutoSwipeSuggestionPillHighlight();
  // Redraws the content layer only.
  void redrawContentAfterSettingAutoSwipePillHighlightTo(bool highlight);

  // Swipe display and triage.

  // Shows the content `distance` points from rest (negative: to the left).
  void animateToDistance(double distance);
  // Shows scrollDistance(): the mask in the colour of the gesture it would make, the content
  // moved, the gesture's icon beside the content, or fading in towards the short distance.
  void updateScrollPosition();
  // 0 under the short distance; 1 or 2 to the left, 3 or 4 to the right, 2 and 4 from the long
  // distance (whole points, no time condition).
  GestureType gestureTypeFromDistance(double distance) const;
  // Back to rest: on the spring with `animated` (the mask then white, or the selection's grey for
  // a row selected when the spring starts), else at once; forgets the gesture shown either way.
  void resetGestureProgressWithAnimation(bool animated);
  // Plays the triage of the row to the gesture state and runs `onComplete` (may be empty) when
  // done: at once for state 0 (the row springs back) or for the state already shown; otherwise
  // when the content has left the row (0.27 seconds), after the row's layer went to z -1. The row
  // first goes behind the other subviews of its superview (not behind other rows: see
  // item_cell_content_layer.h).
  void animateToGestureState(GestureState gestureState, std::function<void()> onComplete);

  double scrollDistance() const { return scrollDistance_; }
  GestureState currentGestureState() const { return currentGestureState_; }
  GestureType prevUncommitedGestureType() const { return prevUncommitedGestureType_; }
  const std::optional<kui::Color>& maskColor() const { return maskColor_; }

  // The layers and the icon, for the list controller's animations and tests.
  ItemCellContentLayer& contentLayer() const { return *contentLayer_; }
  kui::Layer& borderLayer() const { return *borderLayer_; }
  kui::Layer& gutterMask() const { return *gutterMask_; }
  kui::ImageView& swipeIcon() const { return *swipeIcon_; }

  // Drawing: the row's three layers; the view itself draws nothing else.
  void drawLayer(kui::Layer& layer, kui::DrawContext& context) override;
  // The rect (kit coordinates), first inset by 0.5 on every side with `inset`, rounded 4.
  static kui::Path roundedPathForRect(const kui::Rect& rect, bool inset);
  // Fills a rounded rect of the rect with the colour, or strokes one of the rect inset by 0.5.
  static void drawCurvedRect(kui::DrawContext& context, const kui::Rect& rect, double radius,
                             const kui::Color& color, bool fillRect);
  // The status image of the left icon type, or none.
  ImageRef iconImageForCurrentLeftIconType() const;

 private:
  static constexpr int32_t kConversationField = 30;
  static constexpr int32_t kSenderField = 31;
  static constexpr int32_t kRecipientField = 32;

  void setupLayers();
  void setLeftIcon(const Item& item);
  void setMaskToColor(std::optional<kui::Color> color);
  // Places the swipe icon with its left edge at x, sized to its image, centred at y 48.
  void placeSwipeIcon(double x);

  void drawContentLayer(kui::DrawContext& context);
  void drawSwipeMask(kui::DrawContext& context);
  void drawBorderLayer(kui::DrawContext& context);
  void drawParticipantString(kui::DrawContext& context);
  void drawTitleStringWithRightGutterWidth(kui::DrawContext& context, double gutter);
  // A suggestion pill's text height h (the line with room for descenders), pill height p and
  // text width t, from the text measured on one line at most `maxWidth` wide in the font.
  struct PillMetrics {
    double textHeight;
    double pillHeight;
    double textWidth;
  };
  static PillMetrics pillMetrics(const kui::Size& measured, const kui::Font& font, double maxWidth);
  // Draws the pill at (32, y) of the content and its icon, stores its place, and answers the
  // colour of the text inside it.
  const kui::Color& drawPill(kui::DrawContext& context, double y, const PillMetrics& metrics);

  std::string nameString_;
  std::string titleString_;
  std::string subtextString_;
  std::string timestampString_;
  std::optional<std::string> threadCountString_;
  bool threadHasAttachments_ = false;
  bool threadHasDrafts_ = false;
  int32_t leftIconType_ = 0;
  ItemState itemState_ = ItemState::None;
  ItemContext gestureContextType_{};  // no place until the first item
  ItemState autoSwipeItemState_ = ItemState::None;
  int32_t autoSwipeField_ = 0;
  AutoSwipeState autoSwipeState_ = AutoSwipeState::None;

  std::shared_ptr<ItemCellContentLayer> contentLayer_;
  std::shared_ptr<kui::Layer> gutterMask_;
  std::shared_ptr<kui::ImageView> swipeIcon_;
  std::shared_ptr<kui::Layer> borderLayer_;
  kui::Rect contentRect_{0, 0, kContentWidth, kRowHeight};
  std::optional<kui::Color> maskColor_;
  GestureType prevUncommitedGestureType_ = GestureType::None;
  GestureState currentGestureState_ = GestureState::None;
  double scrollDistance_ = 0;
  kui::Rect autoSwipePillRect_;
  bool highlightAutoSwipe_ = false;
  bool autoSwipePillWasClicked_ = false;
  std::string displayedItemID_;
  ItemCellViewDelegate* delegate_ = nullptr;
};

}  // namespace kestrun
