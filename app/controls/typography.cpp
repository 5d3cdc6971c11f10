/*
 * Builds the fonts, paragraph styles and attribute sets from a few small helpers and two macros
 * that expand to static accessors. An attribute set calls the font, colour and paragraph style
 * accessors in its initialiser, so its first use also fills the font and style slots it needs, and
 * no start-up order has to be kept between them. Results are shared by const reference, except
 * from dictionaryWithFont, which builds a new set on each call.
 */
#include "app/controls/typography.h"

#include "app/controls/palette.h"

namespace kestrun {

namespace {

// Weight and traits are separate choices: p and pBold share weight 5 and differ only in the mask,
// while h2 has weight 6 with the unbold mask.
kui::Font helvetica(double size, int weight, uint32_t traits) { return kui::Font{"Helvetica Neue", size, weight, traits}; }

// The paragraph style stays as a default-constructed set has it; the overload below is for sets
// that need another.
kui::TextAttributes attributes(const kui::Font& font, const kui::Color& color) {
  kui::TextAttributes set;
  set.font = font;
  set.foregroundColor = color;
  return set;
}

// Builds on the shorter overload, so font and colour are filled in one place.
kui::TextAttributes attributes(const kui::Font& font, const kui::Color& color, const kui::ParagraphStyle& style) {
  kui::TextAttributes set = attributes(font, color);
  set.paragraphStyle = style;
  return set;
}

}  // namespace

// One slot per named font, filled on first use.
#define KESTRUN_NAMED_FONT(name, value)   \
  const kui::Font& PellavineFont::name() { \
    static const kui::Font font = value;   \
    return font;                           \
  }

// Each value is an expression evaluated inside its accessor on the first call, so an entry can
// build on another accessor. actionSheetTitleDefaultFont does so: it copies h3's font into its own
// static, giving the same font at a different address. The macro only defines the member, so a new
// font also needs a declaration in PellavineFont.
KESTRUN_NAMED_FONT(h1, helvetica(28, 3, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(h2, helvetica(15, 6, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(h3, helvetica(14, 5, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(p, helvetica(13, 5, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(pBold, helvetica(13, 5, kui::kBoldFontMask))
KESTRUN_NAMED_FONT(inboxZeroFont, helvetica(20, 3, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(inboxThreadCountFont, helvetica(11, 5, kui::kBoldFontMask))
KESTRUN_NAMED_FONT(inboxAutoSwipeParticipantFont, helvetica(13, 5, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(inboxAutoSwipeTitleFont, helvetica(14, 5, kui::kBoldFontMask))
KESTRUN_NAMED_FONT(sidebarRegularFont, helvetica(14, 5, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(sidebarBoldFont, helvetica(14, 5, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(emailCollapsedHeaderHighlightFont, helvetica(14, 5, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(emailCollapsedHeaderDefaultFont, helvetica(14, 4, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(emailExpandedHeaderDefaultFont, helvetica(14, 4, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(emailBodyDefaultFont, helvetica(14, 5, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(emailBodyBoldFont, helvetica(14, 5, kui::kBoldFontMask))
KESTRUN_NAMED_FONT(emailBodyItalicFont, helvetica(14, 5, kui::kItalicFontMask))
KESTRUN_NAMED_FONT(composerSubjectFont, helvetica(16, 5, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(composerTitleFont, helvetica(16, 6, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(composerLabelFont, helvetica(14, 5, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(composerTokenCellFont, helvetica(14, 5, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(titleFont, helvetica(16, 5, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(authTitleFont, helvetica(16, 8, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(authBoldFont, helvetica(14, 8, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(authMediumFont, helvetica(14, 7, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(authRegularFont, helvetica(14, 5, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(roundedButtonFont, helvetica(14, 6, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(autoSwipeInThreadSuggestionFont, helvetica(14, 6, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(autoSwipePickerTitleDefaultFont, helvetica(16, 6, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(actionSheetButtonDefaultFont, helvetica(14, 6, kui::kUnboldFontMask))
KESTRUN_NAMED_FONT(actionSheetTitleDefaultFont, h3())
KESTRUN_NAMED_FONT(hotkeyOverlaySearchFieldFont, helvetica(10, 5, kui::kUnboldFontMask))

#undef KESTRUN_NAMED_FONT

const kui::ParagraphStyle& PellavineParagraphStyle::emailDefaultParagraphStyle() {
  // Fields that are not named keep ParagraphStyle's defaults. The language requires designated
  // fields to follow their declaration order, which matters when adding one to these styles.
  static const kui::ParagraphStyle style{.lineSpacing = 5};
  return style;
}

const kui::ParagraphStyle& PellavineParagraphStyle::contactTokenParagraphStyle() {
  // Equal minimum and maximum heights pin the line: text that would need 17 points and text that
  // would need 30 both get 25.
  static const kui::ParagraphStyle style{.lineSpacing = 5, .minimumLineHeight = 25, .maximumLineHeight = 25};
  return style;
}

const kui::ParagraphStyle& PellavineParagraphStyle::centeredStyle() {
  static const kui::ParagraphStyle style{.alignment = kui::TextAlignment::kCenter};
  return style;
}

const kui::ParagraphStyle& PellavineParagraphStyle::unwrappedStyle() {
  // The line break mode alone keeps the text to one line; no width or line count is set here.
  static const kui::ParagraphStyle style{.lineBreakMode = kui::LineBreakMode::kTruncatingTail};
  return style;
}

kui::TextAttributes KestrunTextAttributes::dictionaryWithFont(const kui::Font& font, kui::TextAlignment alignment,
                                                              const kui::Color& color) {
  // Returned by value because font, alignment and colour come from the caller; a static slot like
  // those of the other accessors would freeze the first caller's choice.
  return attributes(font, color, kui::ParagraphStyle{.alignment = alignment});
}

// One slot per attribute set, filled on first use from the palette's and the fonts' own slots.
#define KESTRUN_ATTRIBUTE_SET(name, value)                 \
  const kui::TextAttributes& KestrunTextAttributes::name() { \
    static const kui::TextAttributes set = value;           \
    return set;                                             \
  }

using C = PellavineColor;
using F = PellavineFont;

// The commas within a value are shielded by the parentheses of the attributes call, even those in
// the braced style of welcomeTitleAttrs. A bare braced list would be split into several macro
// arguments and fail to compile.
KESTRUN_ATTRIBUTE_SET(emailBodyAttributes, attributes(F::emailBodyDefaultFont(), C::kestrunDarkestGrayColor(),
                                                      PellavineParagraphStyle::emailDefaultParagraphStyle()))
KESTRUN_ATTRIBUTE_SET(contactTokenAttrs, attributes(F::composerTokenCellFont(), C::kestrunDarkestGrayColor()))
KESTRUN_ATTRIBUTE_SET(composerSubjectPlaceholderAttrs,
                      attributes(F::composerSubjectFont(), C::kestrunMediumLightGrayColor()))
KESTRUN_ATTRIBUTE_SET(contactDropdownNameAttrs, attributes(F::p(), C::kestrunDarkestGrayColor()))
KESTRUN_ATTRIBUTE_SET(contactDropdownEmailAttrs, attributes(F::p(), C::kestrunMediumGrayColor()))
KESTRUN_ATTRIBUTE_SET(preferencesPlaceHolderAttrs, attributes(F::h3(), C::kestrunLightGrayColor()))
KESTRUN_ATTRIBUTE_SET(welcomePlaceHolderAttrs,
                      attributes(F::authRegularFont(), C::authFlowTextFieldPlaceholderColor()))
KESTRUN_ATTRIBUTE_SET(welcomeTitleAttrs,
                      attributes(F::authTitleFont(), C::kestrunDarkBlackColor(),
                                 kui::ParagraphStyle{.alignment = kui::TextAlignment::kCenter, .lineSpacing = 0}))

#undef KESTRUN_ATTRIBUTE_SET

}  // namespace kestrun
