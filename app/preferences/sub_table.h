// The compact rows of the account editor's tables (the account's details, its aliases): rows 32
// points high with a caption 16 from the left, a value view from 112 points, an optional button
// 16 from the right and a 1-point separator under the value.
//
// A fill lays the row out once, by visual-format constraints; a value row given no caption or no
// value view stays empty.
//
// Ownership: views are made with std::make_shared; a row owns the views handed to it. Threads:
// main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/controls/ks_view.h"
#include "app/controls/labels.h"
#include "app/controls/scroll_views.h"
#include "app/controls/simple_views.h"
#include "app/controls/table_view.h"

namespace kestrun {

// Rows 32 high, no spacing, laid out by constraints.
class SubTableView : public KSTableView {
 public:
  static constexpr double kRowHeight = 32;

  SubTableView();
};

// Lays out an editor section's table: `table` (preferences width) in `scroll`, 8 points below the
// top of `host`, and the 1-point `separator` 7 under it at the bottom, both across the width. The
// table's data source and delegate are the caller's.
void installSubTable(kui::View& host, const std::shared_ptr<SubTableView>& table,
                     const std::shared_ptr<KSScrollView>& scroll, const std::shared_ptr<KTSeparatorView>& separator);

class SubTableCellView : public KSView {
 public:
  static constexpr double kValueLeft = 112;

  // Makes the caption (h3).
  explicit SubTableCellView(const kui::Rect& frame = {});

  // The caption in the darkest grey with the title; the button, when given, at the right.
  void fillWithHeaderTitle(const std::string& title, const std::shared_ptr<kui::View>& button);
  // The caption in medium grey, the value view from 112 points with the separator under it and
  // the button, when given, after it. Nothing without a caption or a value view.
  void fillWithLabel(const std::optional<std::string>& label, const std::shared_ptr<kui::View>& textField,
                     const std::shared_ptr<kui::View>& button, bool drawSeparator);

  const std::shared_ptr<KTLabel>& label() const { return label_; }
  const std::shared_ptr<kui::View>& textField() const { return textField_; }
  const std::shared_ptr<kui::View>& button() const { return button_; }
  const std::shared_ptr<KTSeparatorView>& separator() const { return separator_; }
  bool drawSeparator() const { return drawSeparator_; }

 private:
  std::shared_ptr<KTLabel> label_;
  std::shared_ptr<kui::View> textField_;
  std::shared_ptr<kui::View> button_;
  std::shared_ptr<KTSeparatorView> separator_;
  bool drawSeparator_ = false;
};

}  // namespace kestrun
