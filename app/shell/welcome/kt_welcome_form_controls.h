// The small kit the welcome window's steps are built from, so that sign-in, two-factor, adding an
// account and the account details look alike: a white form frame with a drawn border, plain text
// fields that sit inside it, large image buttons in a primary and a secondary look, and rows that
// put a fixed-width label before a field with an optional separator line under them.
//
// The steps make these with std::make_shared and size them by constraints: the form views and the
// buttons make no constraints from their autoresizing masks.
//
// Threads: main thread only, like every view.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/controls/image_border_view.h"
#include "app/controls/labels.h"
#include "ui/kit/attributed_text.h"
#include "ui/kit/button.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/secure_text_field.h"
#include "ui/kit/text_field.h"

namespace kestrun {

// The white frame around a step's fields: the bundle's "welcome_field_border" stretched around
// the frame (kBorderCrop is the part that stretches, in image points from the lower left), the
// inside filled white.
class KTWelcomeFormView : public KTImageBorderView {
 public:
  static constexpr kui::Rect kBorderCrop{4, 6, 3, 3};

  KTWelcomeFormView() : KTWelcomeFormView(kui::Rect()) {}
  explicit KTWelcomeFormView(const kui::Rect& frame);
};

// A field without bezel, border or background, in authRegularFont and kestrunDarkGrayColor, whose
// text is cut at its tail with "…" when it does not fit.
class KTWelcomeTextField : public kui::TextField {
 public:
  KTWelcomeTextField() : KTWelcomeTextField(kui::Rect()) {}
  explicit KTWelcomeTextField(const kui::Rect& frame);

  // The placeholder becomes the text in welcomePlaceHolderAttrs; none leaves the placeholder the
  // field has.
  void fillWithPlaceHolder(const std::optional<std::string>& placeholder);
};

// The same look for a password, in authFlowTextFieldColor; its line break mode stays the field's
// own.
class KTWelcomeSecureTextField : public kui::SecureTextField {
 public:
  KTWelcomeSecureTextField() : KTWelcomeSecureTextField(kui::Rect()) {}
  explicit KTWelcomeSecureTextField(const kui::Rect& frame);

  void fillWithPlaceHolder(const std::optional<std::string>& placeholder);
};

// Draws a welcome button's title: on the picture of the button a title sits visibly low when it
// is centred as a plain button centres it, so it is drawn kTitleRaise points higher.
class KTWelcomeButtonCell {
 public:
  static constexpr double kTitleRaise = 2;

  // Lays the title out on one line in `frame` as a plain button does (across the frame when the
  // title aligns itself, centred on its width otherwise; centred on its height, cut at the tail)
  // in the frame moved up by kTitleRaise, draws it and returns the rectangle drawn in. Nothing is
  // drawn for an empty title (the rectangle is still returned).
  kui::Rect drawTitle(kui::DrawContext& context, const kui::AttributedText& title,
                      const kui::Rect& frame) const;
};

// The large image button of the steps: a momentary-change button without border that shows the
// pressed picture while it is held. Type 0 is the primary look ("button_primary", title white in
// authBoldFont), type 1 the secondary one ("button_secondary", title kestrunBlackColor in
// authRegularFont), both centred; any other type has no pictures and a plain title.
class KTWelcomeButton : public kui::Button {
 public:
  static constexpr int kPrimary = 0;
  static constexpr int kSecondary = 1;

  explicit KTWelcomeButton(int type);

  // The attributes of type 0's and type 1's titles, made once.
  static const kui::TextAttributes& primaryTitleAttributes();
  static const kui::TextAttributes& secondaryTitleAttributes();

  // Keeps the plain title and, for types 0 and 1, dresses it in that type's attributes.
  void setTitle(std::string title) override;
  // The type the button was made with. Setting another changes neither the pictures nor the title
  // shown; a later setTitle dresses its title for the new type.
  int type() const { return type_; }
  void setType(int type) { type_ = type; }

  const KTWelcomeButtonCell& cell() const { return cell_; }

  // The picture's size: the title lies on the picture. A button without pictures is sized as a
  // plain one.
  kui::Size intrinsicContentSize() const override;
  // The picture at its own size in the middle, then the title through the cell.
  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;

 private:
  int type_;
  KTWelcomeButtonCell cell_;
};

// One row of a form: a label of a fixed width, then a field that takes the rest, and, with a
// separator, a line along the bottom kInset points in from both sides.
//
// The row's height follows the label: kInset + the label's height + kInset, one point more with a
// separator (the line lies in that last point). The field gives way first when the row is too
// narrow. The row sets the field's font (authRegularFont) and colour (kestrunLightBlackColor),
// over the field's own.
class KTWelcomeLabelFieldView : public kui::View {
 public:
  static constexpr double kInset = 16;

  KTWelcomeLabelFieldView(std::shared_ptr<kui::TextField> field, const std::string& label, double labelWidth,
                          bool hasSeparator);

  // The field the row was made with; setting another one stores it and moves no view.
  const std::shared_ptr<kui::TextField>& field() const { return field_; }
  void setField(std::shared_ptr<kui::TextField> field) { field_ = std::move(field); }

 private:
  std::shared_ptr<kui::TextField> field_;
  std::shared_ptr<KTSimpleLabel> label_;
};

}  // namespace kestrun
