// What draws an attachment of a text (attributed_text.h) in place of a picture, and answers the
// mouse on it: a recipient token, a badge. A text view (text_view.h) gives the attachment the
// cell's size in its line, draws the line's text and then the cell in its frame, tells the cell
// when the selection takes it in or lets it go (highlight), and hands it a mouse-down on it when
// it wants to track the mouse.
//
// Frames are in the coordinates of the view that draws the cell. A cell stands against its line's
// baseline: cellBaselineOffset() is where its bottom left corner lies from the baseline's point,
// x to the right and y upwards, so a negative y reaches below the baseline. The text lays its
// lines out with the attachment standing on the baseline; the offset moves only the drawing.
//
// Ownership: texts hold their cells shared, and a copy of a text shares them, so a cell's state
// goes wherever its character goes. Threads: main thread only.
#pragma once

#include <cstddef>

#include "ui/kit/geometry.h"

namespace kui {

class DrawContext;
struct Event;
class View;

class TextAttachmentCell {
 public:
  virtual ~TextAttachmentCell() = default;

  // The size the attachment takes in its line.
  virtual Size cellSize() const = 0;
  virtual Point cellBaselineOffset() const { return {}; }
  virtual void drawWithFrame(DrawContext& context, const Rect& frame, View& controlView) = 0;

  // Whether the cell shows as selected. Setting it only keeps the state: the next drawing shows it
  // (the view redraws when its selection changes). `frame` may be empty and `controlView` null.
  virtual void highlight(bool flag, const Rect& /*frame*/, View* /*controlView*/) { highlighted_ = flag; }
  bool isHighlighted() const { return highlighted_; }

  // Whether a mouse-down on the cell goes to trackMouse instead of placing the caret.
  // `characterIndex` is the byte offset of the attachment's character in the view's text.
  virtual bool wantsToTrackMouse() const { return false; }
  virtual bool wantsToTrackMouseForEvent(const Event& /*event*/, const Rect& /*cellFrame*/, View& /*controlView*/,
                                         size_t /*characterIndex*/) const {
    return wantsToTrackMouse();
  }
  // The mouse went down on the cell; true when the cell took it, so the view leaves its selection
  // alone. `untilMouseUp` asks the cell to follow the mouse to its release.
  virtual bool trackMouse(const Event& /*event*/, const Rect& /*cellFrame*/, View& /*controlView*/,
                          bool /*untilMouseUp*/) {
    return false;
  }

 private:
  bool highlighted_ = false;
};

}  // namespace kui
