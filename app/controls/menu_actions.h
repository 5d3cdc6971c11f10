// The names of the actions the main menu and the main window's keys send down the responder chain.
// A menu item, the dispatcher that routes it, the key that triggers it and the responder that
// handles it all name one constant here, so they cannot drift apart by a typo. The strings are the
// responders' method names and must not change: the menu's items and their validation match on
// them. Any thread.
#pragma once

namespace kestrun::actions {

// The application.
inline constexpr char kShowPreferencesWindow[] = "showPreferencesWindow";
inline constexpr char kCheckForUpdate[] = "checkForUpdate";
inline constexpr char kTerminate[] = "terminate";
inline constexpr char kShowHelp[] = "showHelp";
inline constexpr char kShowForum[] = "showForum";
inline constexpr char kSendFeedback[] = "sendFeedback";
inline constexpr char kCreateNewComposeWindow[] = "createNewComposeWindow";
inline constexpr char kPrintEmail[] = "printEmail";
inline constexpr char kFocusSearch[] = "focusSearch";

// The conversation shown and the reply being written.
inline constexpr char kReplyButtonPressed[] = "replyButtonPressed";
inline constexpr char kReplyAllButtonPressed[] = "replyAllButtonPressed";
inline constexpr char kForwardButtonPressed[] = "forwardButtonPressed";
inline constexpr char kSendForCurrentlyFocusedComposeView[] = "sendForCurrentlyFocusedComposeView";

// The selected items (the main window controller's item commands).
inline constexpr char kActivateCurrentItem[] = "activateCurrentItem";  // back to the inbox
inline constexpr char kCompleteCurrentItem[] = "completeCurrentItem";  // archive
inline constexpr char kDeleteCurrentItem[] = "deleteCurrentItem";
inline constexpr char kDeferCurrentItem[] = "deferCurrentItem";
inline constexpr char kAddCurrentItemToList[] = "addCurrentItemToList";
inline constexpr char kToggleSpamifyCurrentItem[] = "toggleSpamifyCurrentItem";
inline constexpr char kToggleReadCurrentItem[] = "toggleReadCurrentItem";
inline constexpr char kToggleStarCurrentItem[] = "toggleStarCurrentItem";
inline constexpr char kStarCurrentItem[] = "starCurrentItem";

// The places of the sidebar.
inline constexpr char kSelectNextInbox[] = "selectNextInbox";
inline constexpr char kSelectPrevInbox[] = "selectPrevInbox";
inline constexpr char kSelectKestrun[] = "selectKestrun";  // the inbox
inline constexpr char kSelectLater[] = "selectLater";
inline constexpr char kSelectList[] = "selectList";
inline constexpr char kSelectArchive[] = "selectArchive";
inline constexpr char kSelectTrash[] = "selectTrash";
inline constexpr char kSelectSent[] = "selectSent";
inline constexpr char kSelectDrafts[] = "selectDrafts";
inline constexpr char kSelectSpam[] = "selectSpam";

}  // namespace kestrun::actions
