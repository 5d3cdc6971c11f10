// The application's icons: image files of the bundle's resource folder ("<name>.png"), looked up
// by name. Each icon the views use has an accessor: the cached ones go through one process-wide
// cache and return the same object every time; the direct ones load the file on every call. A
// name without a file gives nothing, and the cache keeps nothing for it.
//
// An image carries its name and its size in points (a pixel a point); how it is drawn is the
// drawing backend's business.
//
// Main thread, like every view.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/bridge/triage_values.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/image.h"

namespace kestrun {

using ImageRef = std::shared_ptr<const kui::Image>;

class PellavineImage {
 public:
  // The bundle's image of the name, loaded anew; nothing without a main bundle or such a file.
  static ImageRef imageNamed(const std::string& name);
  // The same through the cache: loaded on the first request, then the same object.
  static ImageRef cachedImageNamed(const std::string& name);

  // The auto-swipe pill of an item state (Later, Archive, Trash, List), white when highlighted;
  // nothing for any other state, Inbox included. The eight pills load together once.
  static ImageRef iconForAutoSwipePillWithItemState(ItemState state, bool highlighted);

  // Draws the image at its own size centred in the rect, the offsets rounded up (an image larger
  // than the rect overhangs it evenly).
  static void drawCenteredInRect(kui::DrawContext& context, const kui::Image& image, const kui::Rect& rect);

  // Cached.
  static ImageRef itemViewIconClock();  // "status_clock"
  static ImageRef itemViewIconList();  // "status_list"
  static ImageRef itemViewIconInbox();  // "status_kestrun"
  static ImageRef itemViewIconCheck();  // "status_check"
  static ImageRef itemViewIconDelete();  // "status_trash"
  static ImageRef itemViewIconDot();  // "status_unread"
  static ImageRef itemViewIconDotYellow();  // "status_snooze"
  static ImageRef itemViewIconAutoSwipeCheck();  // "status-as-check"
  static ImageRef itemViewIconAutoSwipeClock();  // "status-as-clock"
  static ImageRef itemViewIconAutoSwipeDelete();  // "status-as-delete"
  static ImageRef itemViewIconAutoSwipeList();  // "status-as-list"
  static ImageRef topbarCheck();  // "topbar_check_colored"
  static ImageRef topbarCheckGray();  // "topbar_check_gray"
  static ImageRef topbarClock();  // "topbar_clock_colored"
  static ImageRef topbarClockGray();  // "topbar_clock_gray"
  static ImageRef topbarDelete();  // "topbar_delete_colored"
  static ImageRef topbarDeleteGray();  // "topbar_delete_gray"
  static ImageRef topbarList();  // "topbar_list_colored"
  static ImageRef topbarListGray();  // "topbar_list_gray"
  static ImageRef topbarKestrun();  // "topbar_kestrun_colored"
  static ImageRef topbarKestrunGray();  // "topbar_kestrun_gray"
  static ImageRef autoswipeBarIgnoreButton();  // "as-bar-button-cancel"
  static ImageRef autoswipeBarCheckIcon();  // "as-bar-check"
  static ImageRef autoswipeBarDeleteIcon();  // "as-bar-delete"
  static ImageRef autoswipeBarClockIcon();  // "as-bar-clock"
  static ImageRef autoswipeBarListIcon();  // "as-bar-list"
  static ImageRef zeroInboxKestrunLogoMaskImage();  // "inbox-zero-mask"
  static ImageRef statusItemKestrunIcon();  // "kestrun-icon"
  static ImageRef closeButton();  // "topbar_control_close"
  static ImageRef closeButtonOnHover();  // "topbar_hover_close"
  static ImageRef minimizeButton();  // "topbar_control_minimize"
  static ImageRef minimizeButtonOnHover();  // "topbar_hover_minimize"
  static ImageRef zoomButton();  // "topbar_control_minimize"
  static ImageRef zoomButtonOnHover();  // "topbar_hover_maximize"
  static ImageRef autoswipeBarAcceptButton();  // "as-bar-button-confirm"

  // Direct.
  static ImageRef itemRowStatusIconAttachment();  // "status_attachment"
  static ImageRef searchCancelButtonImage();  // "as-bar-button-cancel"
  static ImageRef pellavineMainTableViewNavBarBackgroundImage();  // "nav-bar-background-main-view"
  static ImageRef pellavineDetailViewNavBarBackgroundImage();  // "nav-bar-background-detail-view"
  static ImageRef pellavineFullScreenNavBarBackgroundImage();  // "nav-bar-background-full-ipad"
  static ImageRef pellavineNavBarBackgroundImageiPhoneLandscape();  // "nav-bar-background-iphone-landscape"
  static ImageRef drawerNavBarButtonImage();  // "nav-bar-list-button"
  static ImageRef doneNavBarButtonImage();  // "nav-bar-done-button"
  static ImageRef grayDoneNavBarButtonImage();  // "nav-bar-done-button-grey"
  static ImageRef cancelButtonNavBarImage();  // "nav-bar-cancel-button"
  static ImageRef threadBackButtonImage();  // "nav-bar-thread-back-button"
  static ImageRef createEmailButtonImage();  // "create-email-nav-bar-button"
  static ImageRef backAngledButtonImage();  // "nav-bar-angled-back-button"
  static ImageRef settingsBackButtonImage();  // "nav-bar-settings-back-button"
  static ImageRef shareButtonImage();  // "nav-bar-share-button"
  static ImageRef sendButtonNavBarImage();  // "nav-bar-send-button"
  static ImageRef closeButtonNavBarImage();  // "nav-bar-close-button"
  static ImageRef clearButtonNavBarImage();  // "nav-bar-clear-button"
  static ImageRef backToListsButtonImage();  // "nav-bar-settings-lists-back-button"
  static ImageRef saveButtonNavBarImage();  // "nav-bar-save-button"
  static ImageRef searchMagnifyingGlassImage();  // "search-magnifying-glass-icon"
  static ImageRef searchCheckIconImageNormal();  // "search-check-icon"
  static ImageRef searchCheckIconImageSelected();  // "search-check-icon-white"
  static ImageRef searchDeferClockIconImageNormal();  // "listview-clock-icon"
  static ImageRef searchDeferClockIconImageSelected();  // "search-defer-clock-icon-white"
  static ImageRef searchDeleteIconImageNormal();  // "search-delete-icon"
  static ImageRef searchDeleteIconImageSelected();  // "search-delete-icon-white"
  static ImageRef searchInboxIconImageNormal();  // "search-kestrun-icon"
  static ImageRef searchInboxIconImageSelected();  // "search-kestrun-icon-white"
  static ImageRef searchListIconImageNormal();  // "search-list-icon"
  static ImageRef searchListIconImageSelected();  // "search-list-icon-white"
  static ImageRef taskCellBlueDotIconImageHighlighted();  // "new-message-dot-white"
  static ImageRef taskCellYellowClockIconImageNormal();  // "email-clock-icon"
  static ImageRef taskCellYellowClockIconImageHighlighted();  // "email-clock-icon-white"
  static ImageRef taskCellArrowIconImageNormal();  // "more-arrow"
  static ImageRef taskCellArrowIconImageHighlighted();  // "more-arrow-white"
  static ImageRef taskCellPaperclipIconImageNormal();  // "paperclip-icon"
  static ImageRef taskCellPaperclipIconImageHighlighted();  // "paperclip-icon-white"
  static ImageRef taskCellStarIconImageNormal();  // "inbox-star-icon"
  static ImageRef taskCellStarIconImageHighlighted();  // "inbox-star-icon-white"
  static ImageRef emailReplyTabBarIcon();  // "reply-icon"
  static ImageRef emailReplyAllTabBarIcon();  // "reply-all-icon"
  static ImageRef emailForwardTabBarIcon();  // "forward-icon"
  static ImageRef emailSendStatusInfoIcon();  // "send-info-icon"
  static ImageRef starButtonOnImage();  // "star-icon-on"
  static ImageRef starButtonOffImage();  // "star-icon-off"
  static ImageRef threadViewReadIconImage();  // "mark-unread-button"
  static ImageRef threadViewUnreadIconImage();  // "listview-unread-dot"
  static ImageRef threadViewActionIconCheck();  // "check-icon"
  static ImageRef threadViewActionIconDelete();  // "delete-icon"
  static ImageRef threadViewActionIconList();  // "list-icon"
  static ImageRef threadViewActionIconClock();  // "clock-icon"
  static ImageRef threadViewActionIconKestrun();  // "kestrun-icon"
  static ImageRef threadViewActionIconCheckActive();  // "check-icon-active"
  static ImageRef threadViewActionIconDeleteActive();  // "delete-icon-active"
  static ImageRef threadViewActionIconListActive();  // "list-icon-active"
  static ImageRef threadViewActionIconClockActive();  // "clock-icon-active"
  static ImageRef threadViewActionIconKestrunActive();  // "kestrun-icon-active"
  static ImageRef settingsExclamationPointIconImage();  // "exclamation-point-icon"
  static ImageRef expandEmailOptionsArrowImage();  // "expand-email-options-arrow"
  static ImageRef createEmailCameraButtonImage();  // "new-message-camera-icon"
  static ImageRef createEmailAttachmentButtonImage();  // "new-message-attachment-paperclip-icon"
  static ImageRef addContactButtonImage();  // "add-contact-button"
  static ImageRef nameBubbleArrowImageNormal();  // "name-bubble-arrow"
  static ImageRef nameBubbleArrowImageHighlighted();  // "name-bubble-arrow-white"
  static ImageRef contactProfilePicturePlaceholderImage();  // "user-thumbnail-placeholder"
  static ImageRef itemRowActionIconCheck();  // "check-icon-white"
  static ImageRef itemRowActionIconDelete();  // "delete-icon-white"
  static ImageRef itemRowActionIconList();  // "list-icon-white"
  static ImageRef itemRowActionIconClock();  // "clock-icon-white"
  static ImageRef itemRowActionIconKestrun();  // "kestrun-icon-white"
};

}  // namespace kestrun
