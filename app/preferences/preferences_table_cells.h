// The preference rows every pane's tables are made of: the table (448 wide, rows 48 high), the
// plain row that holds any one view, the label row (a header, a label with one or two controls, a
// paragraph of grey text) and the button row (a check box with its label, and optionally a grey
// description under the label).
//
// A row is laid out by its fill operation, which stores the row's parts and sends redraw():
// redraw() adds the parts and their visual-format constraints for the row's style. Layout only
// adds: a row refilled with the same views keeps its layout, and a pane that reuses rows changes
// only their texts and separator flags. A style that a row class does not lay out (or a row
// missing the controls its style needs) stores the fields and lays nothing out.
//
// Every row has a 1-point separator along its bottom, shown until setDrawSeparator(false) hides
// it; a hidden separator keeps its place in the vertical layout.
//
// Ownership: views are made with std::make_shared; a row owns the views handed to it. Threads:
// main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/ks_view.h"
#include "app/controls/labels.h"
#include "app/controls/simple_views.h"
#include "app/controls/table_view.h"
#include "ui/kit/attributed_text.h"
#include "ui/kit/label.h"

namespace kestrun {

enum KTPreferencesCellStyle : int32_t {
  KTPreferencesCellStylePlain = 0,
  KTPreferencesCellStyleHeader = 1,
  KTPreferencesCellStyleOneControl = 2,
  KTPreferencesCellStyleTwoControls = 3,
  KTPreferencesCellStyleButton = 4,
  KTPreferencesCellStyleButtonWithDescription = 5,
  KTPreferencesCellStyleText = 6,
};

// One column 448 wide, rows 48 high, no spacing; the pane is its data source and delegate and
// answers the height of any row that is not 48.
class KTPreferencesTableView : public KSTableView {
 public:
  static constexpr double kWidth = 448;
  static constexpr double kRowHeight = 48;

  KTPreferencesTableView();
};

class KTPreferencesTableViewCell : public KSView {
 public:
  // How far a row's content stands in from each side.
  static constexpr double kSideInset = 16;

  // A row 448 x 48 of the style, with the identifier (none when empty) and a shown separator.
  explicit KTPreferencesTableViewCell(int32_t style, const std::string& reusableIdentifier = "");

  // Lays the view out 16 from each side and 12 from the top, 16 above the separator.
  void fillWithSubview(const std::shared_ptr<kui::View>& view);
  // Lays the row out from its fields; nothing in this class.
  virtual void redraw() {}

  int32_t style() const { return style_; }
  void setStyle(int32_t style) { style_ = style; }
  const std::shared_ptr<KTSeparatorView>& separator() const { return separator_; }
  bool drawSeparator() const { return drawSeparator_; }
  void setDrawSeparator(bool draw);

 private:
  int32_t style_;
  bool drawSeparator_ = true;
  std::shared_ptr<KTSeparatorView> separator_;
};

class KTPreferencesTableViewLabelCell : public KTPreferencesTableViewCell {
 public:
  // The second of two controls stands this far from the row's right end, clear of a scroller.
  static constexpr double kTrailingControlInset = 20;

  // The label: vertically centred, h3, kestrunDarkestGrayColor; right-aligned controls.
  explicit KTPreferencesTableViewLabelCell(int32_t style, const std::string& reusableIdentifier = "");

  // The label in titleFont and kestrunDarkGrayColor.
  void fillWithHeaderLabel(const std::string& text);
  // A header-styled label with one control (style 2).
  void fillWithHeaderLabelControlDrawSeparator(const std::string& text,
                                               const std::shared_ptr<kui::View>& control, bool drawSeparator);
  void fillWithLabel(const std::string& text, std::vector<std::shared_ptr<kui::View>> controls,
                     bool isRightAligned, bool drawSeparator);
  void fillWithAttributedLabel(const kui::AttributedText& text,
                               std::vector<std::shared_ptr<kui::View>> controls, bool isRightAligned,
                               bool drawSeparator);
  // Grey h3 text with 4 points between lines, from the top rather than centred.
  void fillWithText(const std::string& text);

  void redraw() override;

  const std::shared_ptr<KTLabel>& label() const { return label_; }
  const std::vector<std::shared_ptr<kui::View>>& controls() const { return controls_; }
  void setControls(std::vector<std::shared_ptr<kui::View>> controls) { controls_ = std::move(controls); }
  bool isRightAligned() const { return isRightAligned_; }
  void setIsRightAligned(bool rightAligned) { isRightAligned_ = rightAligned; }
  const std::shared_ptr<kui::View>& control1() const { return control1_; }
  const std::shared_ptr<kui::View>& control2() const { return control2_; }

 private:
  bool isRightAligned_ = true;
  std::shared_ptr<KTLabel> label_;
  std::vector<std::shared_ptr<kui::View>> controls_;
  std::shared_ptr<kui::View> control1_;
  std::shared_ptr<kui::View> control2_;
};

class KTPreferencesTableViewButtonCell : public KTPreferencesTableViewCell {
 public:
  static constexpr double kDescriptionWidth = 384;
  // The button's distance from the cell's left edge, and the label's from the button.
  static constexpr double kButtonInset = 16;

  // The label: vertically centred, h3, kestrunDarkestGrayColor.
  explicit KTPreferencesTableViewButtonCell(int32_t style, const std::string& reusableIdentifier = "");

  void fillWithButton(const std::shared_ptr<kui::View>& button, const std::string& label, bool drawSeparator);
  // Makes the grey description (wrapping at kDescriptionWidth), then fills as above.
  void fillWithButtonLabelDescriptionDrawSeparator(const std::shared_ptr<kui::View>& button,
                                                   const std::string& label, const std::string& description,
                                                   bool drawSeparator);

  void redraw() override;

  const std::shared_ptr<kui::View>& button() const { return button_; }
  const std::shared_ptr<KTLabel>& label() const { return label_; }
  const std::shared_ptr<kui::Label>& description() const { return description_; }

 private:
  std::shared_ptr<kui::View> button_;
  std::shared_ptr<KTLabel> label_;
  std::shared_ptr<kui::Label> description_;
};

// Grey h3 text with 4 points between lines: paragraphs and descriptions of the preference rows.
kui::AttributedText preferencesParagraphText(const std::string& text);

}  // namespace kestrun
