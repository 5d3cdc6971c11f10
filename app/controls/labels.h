// The labels of the application's views: static text fields that show a value and take no part in
// the keyboard (KTSimpleLabel, KTLabel), and an editable variant (KTEditableLabel).
//
// KTLabel can centre its text vertically in its frame (vCentered): it gives the whole value the
// field's paragraph style (its alignment, line break mode and line spacing) with a minimum line
// height of (the font's default line height + the frame's height) / 2. The measurer puts the extra
// height of a line above its text, so one line of text ends up in the middle of the frame. The
// style is applied again after every value change, every change of the label's look and every
// layout pass, so the centring follows the label's height. A restyle during an edit keeps the
// caret and the selection.
//
// KTLabel reports its size from its text (intrinsicContentSize) wrapped at its frame's width.
// isFlipped() answers doFlip for whoever draws in the label's coordinates; the label's own text is
// drawn the same either way.
//
// Views are made with std::make_shared. Threads: main thread only.
#pragma once

#include <optional>
#include <string>

#include "ui/kit/label.h"

namespace kestrun {

// A static label in the default font and colour.
class KTSimpleLabel : public kui::Label {
 public:
  KTSimpleLabel() : KTSimpleLabel(kui::Rect()) {}
  explicit KTSimpleLabel(const kui::Rect& frame) : kui::Label(frame) {}
};

class KTLabel : public kui::Label {
 public:
  KTLabel() : KTLabel(kui::Rect()) {}
  // In the palette's darkest grey.
  explicit KTLabel(const kui::Rect& frame);

  // The rectangle the string needs in the font, wrapped at `width` (a width of 0 or less does not
  // wrap) with unbounded height, origin (0, 0); the zero rectangle for no string.
  static kui::Rect boundingRectFromString(const std::optional<std::string>& string, const kui::Font& font,
                                          double width);

  bool vCentered() const { return vCentered_; }
  // Turned off, the centring leaves the value: plain text is plain again, and an attributed value
  // takes the field's paragraph style in place of the one its centring replaced.
  void setVCentered(bool centered);
  bool doFlip() const { return doFlip_; }
  void setDoFlip(bool flip) { doFlip_ = flip; }
  // A font kept for the label's owner; the label itself does not use it.
  const std::optional<kui::Font>& defaultFont() const { return defaultFont_; }
  void setDefaultFont(std::optional<kui::Font> font) { defaultFont_ = std::move(font); }

  // The value to show: the current one, with the centring paragraph style over its whole length
  // when vCentered.
  kui::AttributedText fixLineHeight() const;

  // A plain value stays plain, drawn in the label's font, colour, alignment and line break mode as
  // they are when it draws, unless the label centres it: then it is stored in them, with the
  // centring, and stored again whenever one of them changes. An attributed value keeps its own
  // attributes, except that the label's colour and font, when set, go over its whole length.
  void setStringValue(std::string value) override;
  void setAttributedStringValue(kui::AttributedText value) override;
  void setTextColor(const kui::Color& color) override;
  void setFont(const kui::Font& font) override;
  void setAlignment(kui::TextAlignment alignment) override;
  void setLineBreakMode(kui::LineBreakMode mode) override;
  void setLineSpacing(double spacing) override;
  void layout() override;
  kui::Size intrinsicContentSize() const override;
  void resizeWithOldSuperviewSize(kui::Size oldSuperviewSize) override;
  bool isFlipped() const override { return doFlip_; }
  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;

 private:
  // `value` with the centring paragraph style when vCentered: the field's own, with a minimum line
  // height.
  kui::AttributedText centred(kui::AttributedText value) const;
  // Stores the value again after a change of the label's look: an attributed one with `change`
  // over its whole length, and centred.
  void restyle(const kui::TextAttributes& change);

  bool vCentered_ = false;
  bool plainValue_ = true;  // the value was last set as a plain string
  bool doFlip_ = false;
  std::optional<kui::Font> defaultFont_;
};

// A KTLabel the user can edit; it keeps the font it was made with as its default font. The user
// edits the characters only: a field has no way to change the attributes of its text by hand.
class KTEditableLabel : public KTLabel {
 public:
  KTEditableLabel() : KTEditableLabel(kui::Rect()) {}
  explicit KTEditableLabel(const kui::Rect& frame);
};

}  // namespace kestrun
