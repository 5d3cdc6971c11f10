// A search field: a text field with a magnifier at the left, a cancel button at the right that
// shows while there is text, and a spinner beside it while a search runs (setShowsSpinner).
// A click on the cancel button sends the cancel action to its target when one is set
// (setCancelAction); otherwise it empties the field as the user would, telling the delegate of
// the change, and sends the field's action.
//
// A subclass may lay the field out its own way: the button, spinner and text rectangles are
// virtual, and the field's clicks, its spinner, its drawn text and its native editor all follow
// them. While the field is edited the window system's editor stands on searchTextRect and is
// opaque: it covers whatever lies under that rectangle, so a layout must keep the buttons and the
// spinner outside it.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>

#include "ui/kit/spinner.h"
#include "ui/kit/text_field.h"

namespace kui {

class SearchField : public TextField {
 public:
  static constexpr double kButtonSize = 16;
  static constexpr double kSpinnerSize = 16;
  static constexpr double kMargin = 5;

  SearchField();
  explicit SearchField(const Rect& frame);

  void setCancelAction(std::string action, Responder* target);
  bool showsCancelButton() const { return !stringValue().empty(); }
  virtual Rect searchButtonRect() const;
  virtual Rect cancelButtonRect() const;
  virtual Rect spinnerRect() const;
  // Where the text is drawn and edited: right of the search button, left of the spinner, inside
  // the bezel.
  virtual Rect searchTextRect() const;
  // The click on the cancel button.
  void cancelButtonClicked();

  void setShowsSpinner(bool shows);
  bool showsSpinner() const { return spinner_->superview() == this; }
  const std::shared_ptr<Spinner>& spinner() const { return spinner_; }

  void mouseDown(const Event& event) override;
  void setFrame(const Rect& frame) override;
  void drawRect(DrawContext& context, const Rect& dirtyRect) override;

 private:
  std::shared_ptr<Spinner> spinner_;
  std::string cancelAction_;
  Responder* cancelTarget_ = nullptr;
};

}  // namespace kui
