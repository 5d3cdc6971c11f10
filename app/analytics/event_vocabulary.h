// The fixed strings of the analytics records: the values that views pass to PVEventLogger and that
// its events carry. The servers count events by these exact texts, so they never change; some
// belong to the record format without any event of this application sending them. A text that
// serves two roles ("archive" is a view and an action) has one constant per role.
#pragma once

namespace kestrun::vocabulary {

// The record's "network".
inline constexpr char kNetworkWifi[] = "wifi";
inline constexpr char kNetworkCell[] = "cell";
inline constexpr char kNetworkUnreachable[] = "unreachable";

// View names: the view stack's entries, every event's "view" and the places of "user_navigated".
inline constexpr char kViewAllLists[] = "all_lists";
inline constexpr char kViewArchive[] = "archive";
inline constexpr char kViewDeferred[] = "deferred";
inline constexpr char kViewDetailMessage[] = "detail_message";
inline constexpr char kViewDetailThread[] = "detail_thread";
inline constexpr char kViewDrafts[] = "drafts";
inline constexpr char kViewEditList[] = "edit_list";
inline constexpr char kViewEditLists[] = "edit_lists";
inline constexpr char kViewHelp[] = "help";
inline constexpr char kViewInbox[] = "inbox";
inline constexpr char kViewInboxSpecific[] = "inbox_specific";
inline constexpr char kViewList[] = "list";
inline constexpr char kViewLoading[] = "loading";
inline constexpr char kViewIndividualMessage[] = "individual_message";
inline constexpr char kViewNewMessage[] = "new_message";
inline constexpr char kViewSearch[] = "search";
inline constexpr char kViewSent[] = "sent";
inline constexpr char kViewSettings[] = "settings";
inline constexpr char kViewSpam[] = "spam";
inline constexpr char kViewTrash[] = "trash";

// Application and sign-in states of "state_change".
inline constexpr char kStateHarnvikAuth[] = "app_state_hv_auth";
inline constexpr char kAuthStateHarnvikAppNeedsUpgrade[] = "auth_state_harnvik_app_needs_upgrade";
inline constexpr char kAuthStateHarnvikAppNeedsToRunMigration[] =
    "auth_state_harnvik_app_needs_to_run_migration";
inline constexpr char kAuthStateAuthedPersonalNeedsPasscode[] = "auth_state_authed_personal_needs_passcode";
inline constexpr char kAuthStateContinueAsPersonal[] = "auth_state_continue_as_personal";
inline constexpr char kAuthStateContinueAsBusiness[] = "auth_state_continue_as_business";
inline constexpr char kAuthStateBusinessNoPairedPersonal[] = "auth_state_business_no_paired_personal";
inline constexpr char kAuthStateNoAccounts[] = "auth_state_no_accounts";
inline constexpr char kAuthStateAuthenticated[] = "auth_state_authenticated";
inline constexpr char kStateWelcome[] = "app_state_welcome";
inline constexpr char kStatePickProvider[] = "app_state_pick_provider";
inline constexpr char kStateAddEmail[] = "app_state_add_email";
inline constexpr char kStateTutorial[] = "app_state_tutorial";
inline constexpr char kStateInbox[] = "app_state_inbox";
inline constexpr char kStateNeedToUpgrade[] = "app_state_need_to_upgrade";

// Action names (part of the record format; no event of this application sends them).
inline constexpr char kActionArchive[] = "archive";
inline constexpr char kActionDelete[] = "delete";
inline constexpr char kActionDefer[] = "defer";
inline constexpr char kActionLists[] = "lists";
inline constexpr char kActionFinished[] = "finished";
inline constexpr char kActionAddAccount[] = "add_account";
inline constexpr char kActionAddAttachment[] = "add_attachment";
inline constexpr char kActionAutoswipe[] = "autoswipe";
inline constexpr char kActionOnboarding[] = "onboarding";
inline constexpr char kActionSettingsButton[] = "settings_button";
inline constexpr char kActionSettingsSync[] = "settings_sync";

// Gestures of item and auto-swipe events.
inline constexpr char kGestureTap[] = "tap";
inline constexpr char kGestureTapAndHold[] = "tap_and_hold";
inline constexpr char kGestureSwipe[] = "swipe";
inline constexpr char kGestureSwipeAndHold[] = "swipe_and_hold";
inline constexpr char kGesturePinch[] = "pinch";
inline constexpr char kGestureHotkey[] = "hotkey";
inline constexpr char kGestureAlert[] = "alert";

// Setting names of "user_changed_setting": the snoozes pane's, then the other panes'.
inline constexpr char kSettingSnoozeDayStart[] = "snooze_day_start";
inline constexpr char kSettingSnoozeWeekendStart[] = "snooze_weekend_start";
inline constexpr char kSettingSnoozeWorkdayEnd[] = "snooze_workday_end";
inline constexpr char kSettingSnoozeWeekStart[] = "snooze_week_start";
inline constexpr char kSettingSnoozeWeekEnd[] = "snooze_week_end";
inline constexpr char kSettingSnoozeLaterToday[] = "snooze_later_today";
inline constexpr char kSettingSnoozeSomeday[] = "snooze_someday";
inline constexpr char kSettingAutoSwipeEnabled[] = "preference_auto_swipe_enabled";
inline constexpr char kSettingMarkArchivedAsRead[] = "preference_mark_archived_as_read";
inline constexpr char kSettingUnstarMoved[] = "preference_unstar_moved";
inline constexpr char kSettingShowHelpMeGetToZero[] = "preference_show_help_me_get_to_zero";
inline constexpr char kSettingSwipeToViewDrawer[] = "preference_swipe_to_view_drawer";
inline constexpr char kSettingNotificationsNew[] = "notifications_new";
inline constexpr char kSettingNotificationsSnoozed[] = "notifications_snoozed";
inline constexpr char kSettingBadgeCount[] = "badge_count";

// Values of "badge_count": the inbox count, "1" for new mail, none.
inline constexpr char kBadgeCount[] = "n";
inline constexpr char kBadgeOne[] = "1";
inline constexpr char kBadgeNone[] = "0";

// Share destinations.
inline constexpr char kShareFacebook[] = "facebook";
inline constexpr char kShareTwitter[] = "twitter";

// Send types of "user_sent_message".
inline constexpr char kSendNewMessage[] = "new_message";
inline constexpr char kSendReply[] = "reply";
inline constexpr char kSendReplyAll[] = "reply_all";
inline constexpr char kSendForward[] = "forward";

// Deferral types of deferring item events.
inline constexpr char kDeferDesktop[] = "desktop";
inline constexpr char kDeferMobile[] = "mobile";
inline constexpr char kDeferLaterToday[] = "later_today";
inline constexpr char kDeferAfterWork[] = "after_work";
inline constexpr char kDeferTomorrow[] = "tomorrow";
inline constexpr char kDeferThisWeekend[] = "this_weekend";
inline constexpr char kDeferNextWeek[] = "next_week";
inline constexpr char kDeferNextMonth[] = "next_month";
inline constexpr char kDeferSomeday[] = "someday";
inline constexpr char kDeferManual[] = "manual";

// Further values (no event of this application sends them).
inline constexpr char kValueEverything[] = "everything";
inline constexpr char kValueRead[] = "read";
inline constexpr char kValueUnstarred[] = "unstarred";

// Detail sources and types of "user_opened_item_detail".
inline constexpr char kDetailSourceNone[] = "none";
inline constexpr char kDetailSourceDatabase[] = "database";
inline constexpr char kDetailSourcePush[] = "push";
inline constexpr char kDetailSourceSearch[] = "search";
inline constexpr char kDetailTypeMessage[] = "message";
inline constexpr char kDetailTypeThread[] = "thread";

// Ways of "user_navigated".
inline constexpr char kNavigationContactsList[] = "contacts_list";
inline constexpr char kNavigationSearch[] = "search";
inline constexpr char kNavigationDrawer[] = "drawer";
inline constexpr char kNavigationHeader[] = "header";
inline constexpr char kNavigationViewLists[] = "view_lists";

// Reasons of "user_unlinked_harnvik".
inline constexpr char kUnlinkNone[] = "none";
inline constexpr char kUnlinkRemote[] = "remote";
inline constexpr char kUnlinkLocal[] = "local";
inline constexpr char kUnlinkCredentials[] = "credentials";
inline constexpr char kUnlinkRole[] = "role";

// Sources of toggling and similar events.
inline constexpr char kSourceHelp[] = "help";
inline constexpr char kSourceAddAccount[] = "add_account";
inline constexpr char kSourceEmailOverflow[] = "email_overflow";
inline constexpr char kSourceThreadView[] = "thread_view";
inline constexpr char kSourceThreadOverflow[] = "thread_overflow";
inline constexpr char kSourceBanner[] = "banner";
inline constexpr char kSourceOverflow[] = "overflow";

// Auto-swipe types.
inline constexpr char kAutoSwipeUnknown[] = "unknown";
inline constexpr char kAutoSwipeSender[] = "sender";
inline constexpr char kAutoSwipeRecipient[] = "recipient";
inline constexpr char kAutoSwipeThread[] = "thread";

}  // namespace kestrun::vocabulary
