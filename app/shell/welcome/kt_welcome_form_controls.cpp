/*
 * Styles, lays out and draws the controls shared by the welcome steps. Both kinds of field get
 * their look from one helper, and a label row then puts its own font and colour over it. A
 * button's type chooses its pictures at construction and its title's attributes at each setTitle;
 * drawing paints the picture first and the title over it through the cell. Rows are laid out by
 * constraints alone, with the label's height driving the row's.
 */
#include "app/shell/welcome/kt_welcome_form_controls.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/controls/named_images.h"
#include "app/controls/palette.h"
#include "app/controls/simple_views.h"
#include "app/controls/typography.h"
#include "ui/kit/constraint.h"
#include "ui/kit/text_measurer.h"

namespace kestrun {
namespace {

// No value leaves the field alone, while an empty string does replace the placeholder, with an
// empty one.
void fillPlaceholder(kui::TextField& field, const std::optional<std::string>& placeholder) {
  if (!placeholder) return;
  field.setPlaceholderAttributedString(
      kui::AttributedText(*placeholder, KestrunTextAttributes::welcomePlaceHolderAttrs()));
}

// What both welcome fields share: no bezel, border or background, the welcome font.
void styleField(kui::TextField& field, const kui::Color& color) {
  field.setBezeled(false);
  field.setBordered(false);
  field.setDrawsBackground(false);
  field.setFont(PellavineFont::authRegularFont());
  field.setTextColor(color);
}

// A name without an image gives an empty one instead of a null pointer; sizing and drawing test
// isValid() before they use a picture.
kui::Image bundleImage(const char* name) {
  ImageRef image = PellavineImage::imageNamed(name);
  return image ? *image : kui::Image();
}

// Makes first = second + constant. For bottom and trailing edges the callers put the row first,
// which keeps the constants positive: row bottom = label bottom + 16.
kui::ConstraintRef pin(kui::View* first, kui::LayoutAttribute firstAttribute, kui::View* second,
                       kui::LayoutAttribute secondAttribute, double constant) {
  return kui::Constraint::make(first, firstAttribute, kui::LayoutRelation::kEqual, second, secondAttribute, 1,
                               constant);
}

}  // namespace

KTWelcomeFormView::KTWelcomeFormView(const kui::Rect& frame) : KTImageBorderView(frame) {
  setBorderImage(PellavineImage::imageNamed("welcome_field_border"));
  setCropRect(kBorderCrop);
  setFillColor(kui::Color::white());
  setTranslatesAutoresizingMaskIntoConstraints(false);
}

KTWelcomeTextField::KTWelcomeTextField(const kui::Rect& frame) : kui::TextField(frame) {
  styleField(*this, PellavineColor::kestrunDarkGrayColor());
  setLineBreakMode(kui::LineBreakMode::kTruncatingTail);
}

void KTWelcomeTextField::fillWithPlaceHolder(const std::optional<std::string>& placeholder) {
  fillPlaceholder(*this, placeholder);
}

KTWelcomeSecureTextField::KTWelcomeSecureTextField(const kui::Rect& frame) : kui::SecureTextField(frame) {
  setEditable(true);
  styleField(*this, PellavineColor::authFlowTextFieldColor());
}

void KTWelcomeSecureTextField::fillWithPlaceHolder(const std::optional<std::string>& placeholder) {
  fillPlaceholder(*this, placeholder);
}

// For a frame 100 wide and 40 high at the origin and a title 60 wide and 16 high without its own
// alignment, the raised frame starts at y = -2, so the title is drawn at x = 20, y = -2 + 12 = 10,
// in a rectangle 80 wide.
kui::Rect KTWelcomeButtonCell::drawTitle(kui::DrawContext& context, const kui::AttributedText& title,
                                         const kui::Rect& frame) const {
  const kui::Rect raised = frame.offsetBy(0, -kTitleRaise);
  // Must come before the first run is read below, as an empty title may have no runs.
  if (title.isEmpty()) return raised;
  const std::shared_ptr<const kui::TextMeasurer> measurer = kui::TextMeasurer::current();
  const double oneLine = measurer->lineWidth(title);
  // Rounded up so that a fractional width, say 80.4, is measured at 81 and the title does not wrap
  // onto a second line and double the height.
  const double height = measurer->boundingRect(title, std::ceil(oneLine)).height();
  // The first run's paragraph style decides for the whole title.
  const std::optional<kui::ParagraphStyle>& style = title.runs().front().attributes.paragraphStyle;
  const bool acrossTheFrame = style && style->alignment != kui::TextAlignment::kNatural;
  // The floor of 0 keeps a title that is too wide at the left edge: 130 in a frame of 100 would
  // otherwise start at -15. It is then cut at the tail only.
  const double x =
      acrossTheFrame ? raised.minX() : raised.minX() + std::max(0.0, (raised.width() - oneLine) / 2);
  const kui::Rect at(x, raised.minY() + (raised.height() - height) / 2, raised.maxX() - x, height);
  kui::TextDrawOptions options;
  options.maxLines = 1;
  options.truncation = kui::Truncation::kTail;
  context.drawText(title, at, options);
  return at;
}

KTWelcomeButton::KTWelcomeButton(int type) : type_(type) {
  setButtonType(kui::ButtonType::kMomentaryChange);
  setBordered(false);
  setTranslatesAutoresizingMaskIntoConstraints(false);
  if (type == kPrimary) {
    setImage(bundleImage("button_primary"));
    setAlternateImage(bundleImage("button_primary_pressed"));
  } else if (type == kSecondary) {
    setImage(bundleImage("button_secondary"));
    setAlternateImage(bundleImage("button_secondary_pressed"));
  }
}

const kui::TextAttributes& KTWelcomeButton::primaryTitleAttributes() {
  // Allocated once and never freed, so the returned reference stays valid for the life of the
  // process.
  static const kui::TextAttributes* const attributes =
      new kui::TextAttributes(KestrunTextAttributes::dictionaryWithFont(
          PellavineFont::authBoldFont(), kui::TextAlignment::kCenter, kui::Color::white()));
  return *attributes;
}

const kui::TextAttributes& KTWelcomeButton::secondaryTitleAttributes() {
  static const kui::TextAttributes* const attributes = new kui::TextAttributes(
      KestrunTextAttributes::dictionaryWithFont(PellavineFont::authRegularFont(), kui::TextAlignment::kCenter,
                                                PellavineColor::kestrunBlackColor()));
  return *attributes;
}

void KTWelcomeButton::setTitle(std::string title) {
  // The title is passed on unmoved because the attributed title below still needs it.
  kui::Button::setTitle(title);
  if (type_ == kPrimary) {
    setAttributedTitle(kui::AttributedText(std::move(title), primaryTitleAttributes()));
  } else if (type_ == kSecondary) {
    setAttributedTitle(kui::AttributedText(std::move(title), secondaryTitleAttributes()));
  }
}

kui::Size KTWelcomeButton::intrinsicContentSize() const {
  return image().isValid() ? image().size : kui::Button::intrinsicContentSize();
}

// Ignores the dirty rectangle and paints the whole button each time.
void KTWelcomeButton::drawRect(kui::DrawContext& context, const kui::Rect&) {
  const kui::Rect b = bounds();
  const kui::Image& image = displayedImage();
  if (image.isValid()) {
    // A picture of 200 by 40 in bounds of 220 by 50 at the origin lands at (10, 5), unscaled.
    kui::Rect at(b.midX() - image.size.width / 2, b.midY() - image.size.height / 2, image.size.width,
                 image.size.height);
    // A disabled button shows its picture at half strength; the cell is not told of the state.
    context.drawImage(image, kui::Rect({0, 0}, image.size), at, isEnabled() ? 1 : 0.5);
  }
  cell_.drawTitle(context, displayedTitle(), b);
}

KTWelcomeLabelFieldView::KTWelcomeLabelFieldView(std::shared_ptr<kui::TextField> field,
                                                 const std::string& label, double labelWidth,
                                                 bool hasSeparator)
    : field_(std::move(field)), label_(std::make_shared<KTSimpleLabel>()) {
  using Attribute = kui::LayoutAttribute;
  label_->setFont(PellavineFont::authMediumFont());
  label_->setTextColor(PellavineColor::kestrunDarkestGrayColor());
  label_->setStringValue(label);
  // Set after the field was made, so these replace what the field's own constructor chose.
  field_->setFont(PellavineFont::authRegularFont());
  field_->setTextColor(PellavineColor::kestrunLightBlackColor());
  label_->setTranslatesAutoresizingMaskIntoConstraints(false);
  field_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(label_);
  addSubview(field_);

  // With a label 17 points high the row is 16 + 17 + 16 = 49 points high, or 50 with a separator.
  // Text in the field sits on the label's baseline, so the two line up even where their fonts
  // differ.
  kui::View* row = this;
  kui::View* labelView = label_.get();
  kui::View* fieldView = field_.get();
  // The label sets the row's height; the line, when there is one, takes the last point.
  addConstraints({
      pin(labelView, Attribute::kTop, row, Attribute::kTop, kInset),
      pin(row, Attribute::kBottom, labelView, Attribute::kBottom, hasSeparator ? kInset + 1 : kInset),
      pin(labelView, Attribute::kLeading, row, Attribute::kLeading, kInset),
      kui::Constraint::size(labelView, Attribute::kWidth, kui::LayoutRelation::kEqual, labelWidth),
      pin(fieldView, Attribute::kLeading, labelView, Attribute::kTrailing, kInset),
      pin(row, Attribute::kTrailing, fieldView, Attribute::kTrailing, kInset),
      pin(fieldView, Attribute::kLastBaseline, labelView, Attribute::kLastBaseline, 0),
  });
  // The label resists being squeezed in height, since the row takes its height from it. The
  // label's width is fixed, so the field's low horizontal priority lets it shrink when space runs
  // out.
  label_->setContentCompressionResistancePriority(kui::kLayoutPriorityDefaultHigh, kui::Axis::kVertical);
  field_->setContentCompressionResistancePriority(kui::kLayoutPriorityDefaultLow, kui::Axis::kHorizontal);

  if (!hasSeparator) return;
  auto separator = std::make_shared<KTSeparatorView>();
  // Taken before the shared pointer is moved into the row, because the constraints below still
  // need the view.
  kui::View* line = separator.get();
  addSubview(std::move(separator));
  // The line fills the extra point reserved above: with a 17-point label it lies from 49 to 50,
  // and the 16 points under the label stay free.
  addConstraints({
      kui::Constraint::size(line, Attribute::kHeight, kui::LayoutRelation::kEqual, 1),
      pin(row, Attribute::kBottom, line, Attribute::kBottom, 0),
      pin(line, Attribute::kLeft, row, Attribute::kLeft, kInset),
      pin(row, Attribute::kRight, line, Attribute::kRight, kInset),
  });
}

}  // namespace kestrun
