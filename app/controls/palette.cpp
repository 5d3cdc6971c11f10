/*
 * Supplies shared colour objects and turns an item or gesture state into one of them. The state
 * switches hold no numbers: they call the named accessors, which the macro near the end writes
 * out. Building each of those colours inside a function-local static means no initialisation order
 * has to be kept between them or with globals elsewhere, even where one colour is derived from
 * another. Callers receive a const reference, so two routes to the same name reach the same
 * object, and changing a triage colour's numbers changes both mappings and the direct users
 * together.
 */
#include "app/controls/palette.h"

namespace kestrun {

namespace {

// Components run from 0 to 255, while alpha runs from 0 to 1 and is opaque when left out. The
// accessors are members of PellavineColor, whose scope is searched before this namespace, so a
// member named srgb or white there would hide these helpers.
kui::Color srgb(int red, int green, int blue, double alpha = 1) { return kui::Color::rgb255(red, green, blue, alpha); }
// Level and alpha both run from 0 to 1, unlike the 0 to 255 components of srgb(), and alpha has no
// default.
kui::Color white(double level, double alpha) { return kui::Color::white(level, alpha); }

// Gives textColorForString() an object to refer to: it returns a reference, so the colour has to
// outlive the call. It is private to this file, and distinct from kestrunBlackColor, which is the
// dark grey 52, 52, 52.
const kui::Color& black() {
  static const kui::Color color = kui::Color::black();
  return color;
}

}  // namespace

// Returns the accessor's own object, so nothing is built per call after the first use of a colour.
// Inbox has no case and takes the default: colorForItemState(ItemState::Inbox) gives 81, 185, 219.
// A state added to the enum turns blue here without a missing-case warning from the usual compiler
// check, because the default label covers it.
const kui::Color& PellavineColor::colorForItemState(ItemState state) {
  switch (state) {
    case ItemState::Later:
      return kestrunYellowColor();
    case ItemState::Archive:
      return kestrunGreenColor();
    case ItemState::Trash:
      return kestrunRedColor();
    case ItemState::List:
      return kestrunManillaColor();
    default:
      return kestrunBlueColor();
  }
}

// Differs from colorForItemState() only for states outside the five listed, which become black
// instead of blue. Text in a listed state therefore always matches that state's colour, since the
// value comes from the same switch.
const kui::Color& PellavineColor::textColorForString(ItemState state) {
  switch (state) {
    case ItemState::Later:
    // Inbox must be listed here although colorForItemState() has no case for it: without this
    // label it would reach the default and turn black instead of blue.
    case ItemState::Inbox:
    case ItemState::Archive:
    case ItemState::Trash:
    case ItemState::List:
      return colorForItemState(state);
    default:
      return black();
  }
}

// GestureState is an enum of its own, so it gets its own switch rather than a cast to ItemState.
// The results are shared all the same: Defer here and Later in colorForItemState() return the same
// yellow object.
const kui::Color& PellavineColor::colorForGestureState(GestureState state) {
  switch (state) {
    case GestureState::Defer:
      return kestrunYellowColor();
    case GestureState::Archive:
      return kestrunGreenColor();
    case GestureState::Trash:
      return kestrunRedColor();
    case GestureState::List:
      return kestrunManillaColor();
    // Covers the gesture back to the inbox as well as values without a case.
    default:
      return kestrunBlueColor();
  }
}

// One slot per named colour, filled on first use.
#define KESTRUN_NAMED_COLOR(name, value)    \
  const kui::Color& PellavineColor::name() { \
    static const kui::Color color = value;   \
    return color;                            \
  }

// The commas in a value do not split the macro's arguments because they stand inside parentheses.
// Black at 0.25 alpha is a quarter-strength tint, not a grey. The grey written 165 / 255.0 is
// about 0.647; dividing by an integer 255 would give 0, which is black. kestrunBorderColor is
// derived: its first call also fills kestrunBlackColor's slot, giving 52, 52, 52 at 0.15 alpha, so
// a change to that black moves the border too. A new entry needs a matching static declaration in
// PellavineColor, or its definition does not compile.
KESTRUN_NAMED_COLOR(kestrunRedColor, srgb(239, 84, 12))
KESTRUN_NAMED_COLOR(kestrunGreenColor, srgb(98, 217, 98))
KESTRUN_NAMED_COLOR(kestrunYellowColor, srgb(255, 211, 32))
KESTRUN_NAMED_COLOR(kestrunBlueColor, srgb(81, 185, 219))
KESTRUN_NAMED_COLOR(systemBlueColor, srgb(0, 122, 255))
KESTRUN_NAMED_COLOR(kestrunManillaColor, srgb(216, 166, 117))
KESTRUN_NAMED_COLOR(kestrunDarkRedColor, srgb(214, 88, 29))
KESTRUN_NAMED_COLOR(kestrunDarkGreenColor, srgb(111, 198, 111))
KESTRUN_NAMED_COLOR(kestrunDarkYellowColor, srgb(227, 166, 22))
KESTRUN_NAMED_COLOR(kestrunDarkBlueColor, srgb(216, 166, 117))
KESTRUN_NAMED_COLOR(kestrunDarkManillaColor, srgb(195, 155, 115))
KESTRUN_NAMED_COLOR(kestrunBlackColor, srgb(52, 52, 52))
KESTRUN_NAMED_COLOR(kestrunDarkBlackColor, srgb(0, 0, 0, 0.75))
KESTRUN_NAMED_COLOR(kestrunMediumBlackColor, srgb(0, 0, 0, 0.5))
KESTRUN_NAMED_COLOR(kestrunLightBlackColor, srgb(0, 0, 0, 0.25))
KESTRUN_NAMED_COLOR(kestrunTransparentBlackColor, srgb(0, 0, 0, 0.2))
KESTRUN_NAMED_COLOR(kestrunDarkestGrayColor, srgb(73, 79, 80))
KESTRUN_NAMED_COLOR(kestrunDarkGrayColor, srgb(135, 141, 143))
KESTRUN_NAMED_COLOR(kestrunMediumGrayColor, srgb(159, 166, 168))
KESTRUN_NAMED_COLOR(kestrunMediumLightGrayColor, srgb(206, 212, 214))
KESTRUN_NAMED_COLOR(kestrunLightGrayColor, srgb(226, 230, 230))
KESTRUN_NAMED_COLOR(kestrunLightestGrayColor, srgb(246, 248, 248))
KESTRUN_NAMED_COLOR(kestrunMediumBlueColor, srgb(52, 52, 52))
KESTRUN_NAMED_COLOR(kestrunLightBlueColor, srgb(52, 52, 52))
KESTRUN_NAMED_COLOR(kestrunBorderColor, kestrunBlackColor().withAlpha(0.15))
KESTRUN_NAMED_COLOR(navBarLabelTextColor, srgb(121, 122, 122))
KESTRUN_NAMED_COLOR(inboxCellSeparatorLineColor, srgb(235, 235, 235))
KESTRUN_NAMED_COLOR(inboxCellLightGrayTextColor, srgb(134, 134, 134))
KESTRUN_NAMED_COLOR(inboxCellMainTitleColor, srgb(54, 57, 58))
KESTRUN_NAMED_COLOR(inboxCellTimestampAndThreadBackgroundColor, srgb(135, 135, 135))
KESTRUN_NAMED_COLOR(inboxCellHighlightedColor, srgb(237, 237, 237))
KESTRUN_NAMED_COLOR(inboxCellCountWithDraftsColor, srgb(81, 185, 219, 0.1))
KESTRUN_NAMED_COLOR(cameraOverlayTransparentBlack, srgb(0, 0, 0, 0.6))
KESTRUN_NAMED_COLOR(kestrunDarkBackgroundColor, srgb(56, 56, 56))
KESTRUN_NAMED_COLOR(mainViewBackgroundColor, srgb(237, 237, 237))
KESTRUN_NAMED_COLOR(welcomeViewBackgroundColor, srgb(250, 250, 250))
KESTRUN_NAMED_COLOR(batchSwipeFooterTitleColor, srgb(139, 145, 153))
KESTRUN_NAMED_COLOR(deferViewTransparentGrayBackgroundColor, white(0.5, 0.5))
KESTRUN_NAMED_COLOR(focusListTableViewCellTitleColor, srgb(103, 103, 104))
KESTRUN_NAMED_COLOR(focusListTableViewCellSeparatorColor, srgb(207, 207, 212))
KESTRUN_NAMED_COLOR(deferPickerSeparatorLineColor, srgb(223, 223, 223))
KESTRUN_NAMED_COLOR(drawerCellLightTitleColor, white(165 / 255.0, 1))
KESTRUN_NAMED_COLOR(drawerCellDarkTitleColor, white(0.2, 1))
KESTRUN_NAMED_COLOR(drawerCellReversedTitleColor, white(1, 1))
KESTRUN_NAMED_COLOR(drawerCellCountLabelColorDark, srgb(109, 109, 111))
KESTRUN_NAMED_COLOR(drawerCellCountLabelColorLight, white(165 / 255.0, 1))
KESTRUN_NAMED_COLOR(drawerCellCountLabelColorReversed, white(1, 1))
KESTRUN_NAMED_COLOR(drawerCellSeparatorColor, srgb(240, 243, 245, 0.3))
KESTRUN_NAMED_COLOR(drawerBackgroundColor, srgb(69, 69, 69))
KESTRUN_NAMED_COLOR(timeDeferralSectionHeaderSeparatorLineColor, srgb(157, 157, 158))
KESTRUN_NAMED_COLOR(timeDeferralSectionHeaderColor, srgb(134, 135, 135))
KESTRUN_NAMED_COLOR(deferredItemsCountColor, srgb(180, 183, 183))
KESTRUN_NAMED_COLOR(threadViewBackgroundColor, white(1, 1))
KESTRUN_NAMED_COLOR(threadViewSeparatorLineColor, srgb(228, 228, 228))
KESTRUN_NAMED_COLOR(threadViewHeaderAuthorsTextColor, srgb(127, 127, 127))
KESTRUN_NAMED_COLOR(threadViewDeferredUntilLabelShadowColorYellow, srgb(244, 227, 76))
KESTRUN_NAMED_COLOR(threadViewDeferredUntilLabelShadowColorManilla, srgb(196, 158, 107))
KESTRUN_NAMED_COLOR(threadViewHeaderSubjectColor, srgb(51, 51, 51))
KESTRUN_NAMED_COLOR(threadViewHeaderParticipantColor, srgb(129, 135, 138))
KESTRUN_NAMED_COLOR(threadViewReplyPillBackgroundColor, srgb(117, 117, 117))
KESTRUN_NAMED_COLOR(threadViewCollapsedItemBackgroundColor, srgb(245, 245, 245))
KESTRUN_NAMED_COLOR(threadViewCollapsedEmailTextColor, srgb(165, 165, 165))
KESTRUN_NAMED_COLOR(threadViewCollapsedEmailSubjectColor, srgb(51, 51, 51))
KESTRUN_NAMED_COLOR(threadViewExpandedEmailTextColor, srgb(51, 51, 51))
KESTRUN_NAMED_COLOR(threadViewHighlightColor, srgb(81, 185, 219))
KESTRUN_NAMED_COLOR(threadViewDefaultColor, srgb(51, 51, 51))
KESTRUN_NAMED_COLOR(threadViewGrayColor, srgb(165, 165, 165))
KESTRUN_NAMED_COLOR(settingsCellLabelDarkColor, srgb(68, 68, 68))
KESTRUN_NAMED_COLOR(settingsHeaderAndFooterLabelColor, srgb(133, 133, 133))
KESTRUN_NAMED_COLOR(settingsCellBlueColor, srgb(48, 78, 132))
KESTRUN_NAMED_COLOR(settingsCellLightGrayColor, srgb(170, 170, 170))
KESTRUN_NAMED_COLOR(ipadSettingsDarkGrayCoverColor, srgb(56, 56, 56))
KESTRUN_NAMED_COLOR(emailCreationBackgroundColor, srgb(227, 228, 231))
KESTRUN_NAMED_COLOR(contactEmailAddressColor, srgb(133, 133, 133))
KESTRUN_NAMED_COLOR(voiceRecordingNotFilledMeterColor, srgb(120, 120, 120))
KESTRUN_NAMED_COLOR(bubbleTextViewLightGrayTextColor, srgb(157, 159, 161))
KESTRUN_NAMED_COLOR(bubbleTextViewDarkTextColor, srgb(0, 0, 0))
KESTRUN_NAMED_COLOR(statusBarBlueColor, srgb(7, 116, 196))
KESTRUN_NAMED_COLOR(loadingViewGrayTransparentBackgroundColor, srgb(0, 0, 0, 0.75))
KESTRUN_NAMED_COLOR(navBarButtonTitleColor, srgb(99, 99, 99))
KESTRUN_NAMED_COLOR(zeroInboxViewLabelColor, srgb(164, 166, 166))
KESTRUN_NAMED_COLOR(emailSendStatusViewSentColor, srgb(32, 174, 217))
KESTRUN_NAMED_COLOR(emailSendStatusViewNotSentColor, srgb(253, 86, 28))
KESTRUN_NAMED_COLOR(authFlowTextFieldColor, srgb(51, 51, 51))
KESTRUN_NAMED_COLOR(authFlowTextFieldPlaceholderColor, srgb(191, 191, 191, 0.6))

#undef KESTRUN_NAMED_COLOR

}  // namespace kestrun
