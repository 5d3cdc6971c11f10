// An editable text view that shows a placeholder while it is empty and does not have the keyboard.
// Text is set in h3 and the palette's dark grey, left aligned, with no padding at the line ends;
// the placeholder in h3 and the palette's light grey. The view draws no background of its own, so
// whatever lies behind it shows through.
//
// Its intrinsic size is its width and a height of 16.
//
// Views are made with std::make_shared. Threads: main thread only.
#pragma once

#include <string>

#include "ui/kit/text_view.h"

namespace kestrun {

class KTPlaceHolderTextView : public kui::TextView {
 public:
  static constexpr double kIntrinsicHeight = 16;

  // The attributes the placeholder of every such view is drawn with; made once.
  static const kui::TextAttributes& placeHolderAttributes();

  KTPlaceHolderTextView() : KTPlaceHolderTextView(kui::Rect()) {}
  explicit KTPlaceHolderTextView(const kui::Rect& frame);

  // Empty for none.
  const std::string& placeHolderString() const { return placeHolderString_; }
  void setPlaceHolderString(std::string placeHolder);

  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;
  kui::Size intrinsicContentSize() const override;
  void resizeWithOldSuperviewSize(kui::Size oldSuperviewSize) override;

 private:
  bool hasKeyboard() const;

  std::string placeHolderString_;
};

}  // namespace kestrun
