// The palette: every colour the application's own views draw with, by name, and the three mappings
// from an item state or a gesture state to the colour of that triage action. Views never build a
// colour from numbers; they ask the palette.
//
// Each accessor fills one process-wide slot on its first call and returns the same object ever
// after. The five triage colours carry the meaning of an item state: yellow for deferred items,
// blue for the inbox, green for archive, red for trash, manilla for lists. Some names keep the
// components of another colour (kestrunDarkBlueColor is manilla, kestrunMediumBlueColor and
// kestrunLightBlueColor are kestrunBlackColor's); several colours no view reads are kept as part of
// the palette's interface. Device and calibrated greys are plain sRGB greys here.
//
// Main thread, like every view.
#pragma once

#include <cstdint>

#include "app/bridge/triage_values.h"
#include "ui/kit/color.h"

namespace kestrun {

class PellavineColor {
 public:
  // Later, Inbox, Archive, Trash, List: yellow, blue, green, red, manilla; any other state blue.
  static const kui::Color& colorForItemState(ItemState state);
  // The same for those five states (despite the name); any other state plain black.
  static const kui::Color& textColorForString(ItemState state);
  // Gesture states 1 defer, 2 archive, 3 trash, 4 back to the inbox, 5 list: yellow, green, red,
  // blue, manilla; any other value blue.
  static const kui::Color& colorForGestureState(GestureState state);

  static const kui::Color& kestrunRedColor();
  static const kui::Color& kestrunGreenColor();
  static const kui::Color& kestrunYellowColor();
  static const kui::Color& kestrunBlueColor();
  static const kui::Color& kestrunManillaColor();
  // The desktop's blue of links in text.
  static const kui::Color& systemBlueColor();
  static const kui::Color& kestrunDarkRedColor();
  static const kui::Color& kestrunDarkGreenColor();
  static const kui::Color& kestrunDarkYellowColor();
  static const kui::Color& kestrunDarkBlueColor();
  static const kui::Color& kestrunDarkManillaColor();
  static const kui::Color& kestrunBlackColor();
  static const kui::Color& kestrunDarkBlackColor();
  static const kui::Color& kestrunMediumBlackColor();
  static const kui::Color& kestrunLightBlackColor();
  static const kui::Color& kestrunTransparentBlackColor();
  static const kui::Color& kestrunDarkestGrayColor();
  static const kui::Color& kestrunDarkGrayColor();
  static const kui::Color& kestrunMediumGrayColor();
  static const kui::Color& kestrunMediumLightGrayColor();
  static const kui::Color& kestrunLightGrayColor();
  static const kui::Color& kestrunLightestGrayColor();
  static const kui::Color& kestrunMediumBlueColor();
  static const kui::Color& kestrunLightBlueColor();
  static const kui::Color& kestrunBorderColor();
  static const kui::Color& navBarLabelTextColor();
  static const kui::Color& inboxCellSeparatorLineColor();
  static const kui::Color& inboxCellLightGrayTextColor();
  static const kui::Color& inboxCellMainTitleColor();
  static const kui::Color& inboxCellTimestampAndThreadBackgroundColor();
  static const kui::Color& inboxCellHighlightedColor();
  static const kui::Color& inboxCellCountWithDraftsColor();
  static const kui::Color& cameraOverlayTransparentBlack();
  static const kui::Color& kestrunDarkBackgroundColor();
  static const kui::Color& mainViewBackgroundColor();
  static const kui::Color& welcomeViewBackgroundColor();
  static const kui::Color& batchSwipeFooterTitleColor();
  static const kui::Color& deferViewTransparentGrayBackgroundColor();
  static const kui::Color& focusListTableViewCellTitleColor();
  static const kui::Color& focusListTableViewCellSeparatorColor();
  static const kui::Color& deferPickerSeparatorLineColor();
  static const kui::Color& drawerCellLightTitleColor();
  static const kui::Color& drawerCellDarkTitleColor();
  static const kui::Color& drawerCellReversedTitleColor();
  static const kui::Color& drawerCellCountLabelColorDark();
  static const kui::Color& drawerCellCountLabelColorLight();
  static const kui::Color& drawerCellCountLabelColorReversed();
  static const kui::Color& drawerCellSeparatorColor();
  static const kui::Color& drawerBackgroundColor();
  static const kui::Color& timeDeferralSectionHeaderSeparatorLineColor();
  static const kui::Color& timeDeferralSectionHeaderColor();
  static const kui::Color& deferredItemsCountColor();
  static const kui::Color& threadViewBackgroundColor();
  static const kui::Color& threadViewSeparatorLineColor();
  static const kui::Color& threadViewHeaderAuthorsTextColor();
  static const kui::Color& threadViewDeferredUntilLabelShadowColorYellow();
  static const kui::Color& threadViewDeferredUntilLabelShadowColorManilla();
  static const kui::Color& threadViewHeaderSubjectColor();
  static const kui::Color& threadViewHeaderParticipantColor();
  static const kui::Color& threadViewReplyPillBackgroundColor();
  static const kui::Color& threadViewCollapsedItemBackgroundColor();
  static const kui::Color& threadViewCollapsedEmailTextColor();
  static const kui::Color& threadViewCollapsedEmailSubjectColor();
  static const kui::Color& threadViewExpandedEmailTextColor();
  static const kui::Color& threadViewHighlightColor();
  static const kui::Color& threadViewDefaultColor();
  static const kui::Color& threadViewGrayColor();
  static const kui::Color& settingsCellLabelDarkColor();
  static const kui::Color& settingsHeaderAndFooterLabelColor();
  static const kui::Color& settingsCellBlueColor();
  static const kui::Color& settingsCellLightGrayColor();
  static const kui::Color& ipadSettingsDarkGrayCoverColor();
  static const kui::Color& emailCreationBackgroundColor();
  static const kui::Color& contactEmailAddressColor();
  static const kui::Color& voiceRecordingNotFilledMeterColor();
  static const kui::Color& bubbleTextViewLightGrayTextColor();
  static const kui::Color& bubbleTextViewDarkTextColor();
  static const kui::Color& statusBarBlueColor();
  static const kui::Color& loadingViewGrayTransparentBackgroundColor();
  static const kui::Color& navBarButtonTitleColor();
  static const kui::Color& zeroInboxViewLabelColor();
  static const kui::Color& emailSendStatusViewSentColor();
  static const kui::Color& emailSendStatusViewNotSentColor();
  static const kui::Color& authFlowTextFieldColor();
  static const kui::Color& authFlowTextFieldPlaceholderColor();
};

}  // namespace kestrun
