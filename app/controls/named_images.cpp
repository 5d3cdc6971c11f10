/*
 * Turns an icon name into an image object that holds the name and the pixel size, reading no more
 * of the PNG than its first 24 bytes. A lookup goes from the main bundle to a path and from there
 * to the size in the file's header; a failure at one of these steps gives null. The cached
 * accessors put a map in front of that lookup, the direct ones repeat it on each call, and the
 * pills keep a static set of their own. The map and the pill set are shared by all callers without
 * a lock. An icon asked for before the bundle is set is looked up again later.
 */
#include "app/controls/named_images.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <fstream>
#include <optional>
#include <unordered_map>

#include "ui/kit/bundle.h"

namespace kestrun {

namespace {

// Reads four bytes, most significant first, whatever the byte order of the machine: 00 00 01 02
// gives 258. The caller must have four readable bytes at p.
uint32_t bigEndian(const unsigned char* p) {
  // Each byte is widened before its shift; left to promote to a signed int, a first byte of 0x80
  // or more would be shifted into the sign bit.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The size of a PNG file from its header chunk; nothing for a file that is not a PNG.
std::optional<kui::Size> pngSize(const std::string& path) {
  // An array of unsigned char because 0x89 does not fit a signed char, and a list of characters so
  // that no terminating zero joins the comparison.
  static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Room for the 8-byte signature, the first chunk's 4-byte length and 4-byte type, then width and
  // height at 4 bytes each: 8 + 4 + 4 + 4 + 4 = 24.
  unsigned char header[24];
  std::ifstream in(path, std::ios::binary);
  // The read fails both when the file did not open and when it holds fewer than 24 bytes, so the
  // uninitialised header is never looked at unless it was filled whole.
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
  if (!std::equal(std::begin(kSignature), std::end(kSignature), header)) return std::nullopt;
  // Offset 12 skips the signature and the chunk length. The explicit count of 4 is needed because
  // no zero follows the type in the buffer.
  if (std::string(reinterpret_cast<const char*>(header + 12), 4) != "IHDR") return std::nullopt;
  // Width stands at offset 16 and height at 20; a width stored as 00 00 00 19 comes out as 25.
  return kui::Size(bigEndian(header + 16), bigEndian(header + 20));
}

}  // namespace

// Checks in order: bundle, name, path, size. The image made carries the name that was asked for,
// not the path, and no pixels are read here.
ImageRef PellavineImage::imageNamed(const std::string& name) {
  std::shared_ptr<const kui::Bundle> bundle = kui::Bundle::main();
  if (!bundle || name.empty()) return nullptr;
  std::optional<std::string> path = bundle->pathForResource(name, "png");
  if (!path) return nullptr;
  std::optional<kui::Size> size = pngSize(*path);
  if (!size) return nullptr;
  // A new object for each call, so two results for one name are equal in content but not the same
  // pointer.
  return std::make_shared<const kui::Image>(kui::Image{name, *size});
}

ImageRef PellavineImage::cachedImageNamed(const std::string& name) {
  // Allocated once and never deleted, so the map is not torn down with the other statics at exit
  // and stays usable until the process ends.
  static auto* const cache = new std::unordered_map<std::string, ImageRef>();
  auto found = cache->find(name);
  if (found != cache->end()) return found->second;
  ImageRef image = imageNamed(name);
  // A null result is returned but not stored. Storing it would make one early miss, such as a
  // request before the main bundle exists, permanent for that name.
  if (image) cache->emplace(name, image);
  return image;
}

// The pills come from imageNamed and live in the static set, so they are not the objects the cache
// would return for the same names.
ImageRef PellavineImage::iconForAutoSwipePillWithItemState(ItemState state, bool highlighted) {
  // Four plain icons, then their white forms in the same order. The assignment below fills the
  // fields by position, so a change of order here must be made there too.
  struct Pills {
    ImageRef check, deleted, clock, list;
    ImageRef checkWhite, deletedWhite, clockWhite, listWhite;
  };
  // Loaded together, again while the first is missing (before the bundle is set).
  static Pills pills;
  // The check pill stands for all eight: once it has loaded, later calls read no files.
  if (!pills.check) {
    pills = {imageNamed("as-pill-check"),        imageNamed("as-pill-delete"),
             imageNamed("as-pill-clock"),        imageNamed("as-pill-list"),
             imageNamed("as-pill-check-white"),  imageNamed("as-pill-delete-white"),
             imageNamed("as-pill-clock-white"),  imageNamed("as-pill-list-white")};
  }
  // Later maps to the clock, Archive to the check mark, Trash to the delete icon and List to the
  // list icon. The result can still be null when the pill's file was not found.
  switch (state) {
    case ItemState::Later:
      return highlighted ? pills.clockWhite : pills.clock;
    case ItemState::Archive:
      return highlighted ? pills.checkWhite : pills.check;
    case ItemState::Trash:
      return highlighted ? pills.deletedWhite : pills.deleted;
    case ItemState::List:
      return highlighted ? pills.listWhite : pills.list;
    // Reached after the loading step, so even a state without a pill can trigger the load.
    default:
      return nullptr;
  }
}

// The offsets are relative to the rect's own origin, which is added at the end, so the rect need
// not start at zero.
void PellavineImage::drawCenteredInRect(kui::DrawContext& context, const kui::Image& image,
                                        const kui::Rect& rect) {
  // With whole sizes the offset is whole too, so the icon adds no half point to the rect's origin.
  // An image 25 wide in a rect 30 wide gives 5 / 2 = 2.5, rounded up to 3, which leaves 3 before
  // it and 2 after. In a rect 20 wide it gives -2.5, rounded up to -2.
  float dx = std::ceil(static_cast<float>(rect.width() - image.size.width) / 2);
  float dy = std::ceil(static_cast<float>(rect.height() - image.size.height) / 2);
  // The whole image is the source and the target below has the same size, so nothing is cropped or
  // scaled, even when the rect is smaller.
  kui::Rect source(0, 0, image.size.width, image.size.height);
  context.drawImage(image, source,
                    kui::Rect(rect.minX() + dx, rect.minY() + dy, image.size.width, image.size.height));
}

// Defines one accessor of the class from its method name and the file name without ".png".
// Accessors given the same file name share one object through the cache.
#define KESTRUN_CACHED_IMAGE(selector, name) \
  ImageRef PellavineImage::selector() { return cachedImageNamed(name); }
// The uncached form: the file's header is read on each call. "kestrun-icon" is used in both forms,
// and the direct accessor's object is never the cached one.
#define KESTRUN_DIRECT_IMAGE(selector, name) \
  ImageRef PellavineImage::selector() { return imageNamed(name); }

// An entry needs a matching static declaration in the class, or it does not compile. A declaration
// without an entry shows up only at link time, once something calls it.
KESTRUN_CACHED_IMAGE(itemViewIconClock, "status_clock")
KESTRUN_CACHED_IMAGE(itemViewIconList, "status_list")
KESTRUN_CACHED_IMAGE(itemViewIconInbox, "status_kestrun")
KESTRUN_CACHED_IMAGE(itemViewIconCheck, "status_check")
KESTRUN_CACHED_IMAGE(itemViewIconDelete, "status_trash")
KESTRUN_CACHED_IMAGE(itemViewIconDot, "status_unread")
KESTRUN_CACHED_IMAGE(itemViewIconDotYellow, "status_snooze")
KESTRUN_CACHED_IMAGE(itemViewIconAutoSwipeCheck, "status-as-check")
KESTRUN_CACHED_IMAGE(itemViewIconAutoSwipeClock, "status-as-clock")
KESTRUN_CACHED_IMAGE(itemViewIconAutoSwipeDelete, "status-as-delete")
KESTRUN_CACHED_IMAGE(itemViewIconAutoSwipeList, "status-as-list")
KESTRUN_CACHED_IMAGE(topbarCheck, "topbar_check_colored")
KESTRUN_CACHED_IMAGE(topbarCheckGray, "topbar_check_gray")
KESTRUN_CACHED_IMAGE(topbarClock, "topbar_clock_colored")
KESTRUN_CACHED_IMAGE(topbarClockGray, "topbar_clock_gray")
KESTRUN_CACHED_IMAGE(topbarDelete, "topbar_delete_colored")
KESTRUN_CACHED_IMAGE(topbarDeleteGray, "topbar_delete_gray")
KESTRUN_CACHED_IMAGE(topbarList, "topbar_list_colored")
KESTRUN_CACHED_IMAGE(topbarListGray, "topbar_list_gray")
KESTRUN_CACHED_IMAGE(topbarKestrun, "topbar_kestrun_colored")
KESTRUN_CACHED_IMAGE(topbarKestrunGray, "topbar_kestrun_gray")
KESTRUN_CACHED_IMAGE(autoswipeBarIgnoreButton, "as-bar-button-cancel")
KESTRUN_CACHED_IMAGE(autoswipeBarCheckIcon, "as-bar-check")
KESTRUN_CACHED_IMAGE(autoswipeBarDeleteIcon, "as-bar-delete")
KESTRUN_CACHED_IMAGE(autoswipeBarClockIcon, "as-bar-clock")
KESTRUN_CACHED_IMAGE(autoswipeBarListIcon, "as-bar-list")
KESTRUN_CACHED_IMAGE(zeroInboxKestrunLogoMaskImage, "inbox-zero-mask")
KESTRUN_CACHED_IMAGE(statusItemKestrunIcon, "kestrun-icon")
KESTRUN_CACHED_IMAGE(closeButton, "topbar_control_close")
KESTRUN_CACHED_IMAGE(closeButtonOnHover, "topbar_hover_close")
KESTRUN_CACHED_IMAGE(minimizeButton, "topbar_control_minimize")
KESTRUN_CACHED_IMAGE(minimizeButtonOnHover, "topbar_hover_minimize")
KESTRUN_CACHED_IMAGE(zoomButton, "topbar_control_minimize")
KESTRUN_CACHED_IMAGE(zoomButtonOnHover, "topbar_hover_maximize")
KESTRUN_CACHED_IMAGE(autoswipeBarAcceptButton, "as-bar-button-confirm")

KESTRUN_DIRECT_IMAGE(itemRowStatusIconAttachment, "status_attachment")
KESTRUN_DIRECT_IMAGE(searchCancelButtonImage, "as-bar-button-cancel")
KESTRUN_DIRECT_IMAGE(pellavineMainTableViewNavBarBackgroundImage, "nav-bar-background-main-view")
KESTRUN_DIRECT_IMAGE(pellavineDetailViewNavBarBackgroundImage, "nav-bar-background-detail-view")
KESTRUN_DIRECT_IMAGE(pellavineFullScreenNavBarBackgroundImage, "nav-bar-background-full-ipad")
KESTRUN_DIRECT_IMAGE(pellavineNavBarBackgroundImageiPhoneLandscape, "nav-bar-background-iphone-landscape")
KESTRUN_DIRECT_IMAGE(drawerNavBarButtonImage, "nav-bar-list-button")
KESTRUN_DIRECT_IMAGE(doneNavBarButtonImage, "nav-bar-done-button")
KESTRUN_DIRECT_IMAGE(grayDoneNavBarButtonImage, "nav-bar-done-button-grey")
KESTRUN_DIRECT_IMAGE(cancelButtonNavBarImage, "nav-bar-cancel-button")
KESTRUN_DIRECT_IMAGE(threadBackButtonImage, "nav-bar-thread-back-button")
KESTRUN_DIRECT_IMAGE(createEmailButtonImage, "create-email-nav-bar-button")
KESTRUN_DIRECT_IMAGE(backAngledButtonImage, "nav-bar-angled-back-button")
KESTRUN_DIRECT_IMAGE(settingsBackButtonImage, "nav-bar-settings-back-button")
KESTRUN_DIRECT_IMAGE(shareButtonImage, "nav-bar-share-button")
KESTRUN_DIRECT_IMAGE(sendButtonNavBarImage, "nav-bar-send-button")
KESTRUN_DIRECT_IMAGE(closeButtonNavBarImage, "nav-bar-close-button")
KESTRUN_DIRECT_IMAGE(clearButtonNavBarImage, "nav-bar-clear-button")
KESTRUN_DIRECT_IMAGE(backToListsButtonImage, "nav-bar-settings-lists-back-button")
KESTRUN_DIRECT_IMAGE(saveButtonNavBarImage, "nav-bar-save-button")
KESTRUN_DIRECT_IMAGE(searchMagnifyingGlassImage, "search-magnifying-glass-icon")
KESTRUN_DIRECT_IMAGE(searchCheckIconImageNormal, "search-check-icon")
KESTRUN_DIRECT_IMAGE(searchCheckIconImageSelected, "search-check-icon-white")
KESTRUN_DIRECT_IMAGE(searchDeferClockIconImageNormal, "listview-clock-icon")
KESTRUN_DIRECT_IMAGE(searchDeferClockIconImageSelected, "search-defer-clock-icon-white")
KESTRUN_DIRECT_IMAGE(searchDeleteIconImageNormal, "search-delete-icon")
KESTRUN_DIRECT_IMAGE(searchDeleteIconImageSelected, "search-delete-icon-white")
KESTRUN_DIRECT_IMAGE(searchInboxIconImageNormal, "search-kestrun-icon")
KESTRUN_DIRECT_IMAGE(searchInboxIconImageSelected, "search-kestrun-icon-white")
KESTRUN_DIRECT_IMAGE(searchListIconImageNormal, "search-list-icon")
KESTRUN_DIRECT_IMAGE(searchListIconImageSelected, "search-list-icon-white")
KESTRUN_DIRECT_IMAGE(taskCellBlueDotIconImageHighlighted, "new-message-dot-white")
KESTRUN_DIRECT_IMAGE(taskCellYellowClockIconImageNormal, "email-clock-icon")
KESTRUN_DIRECT_IMAGE(taskCellYellowClockIconImageHighlighted, "email-clock-icon-white")
KESTRUN_DIRECT_IMAGE(taskCellArrowIconImageNormal, "more-arrow")
KESTRUN_DIRECT_IMAGE(taskCellArrowIconImageHighlighted, "more-arrow-white")
KESTRUN_DIRECT_IMAGE(taskCellPaperclipIconImageNormal, "paperclip-icon")
KESTRUN_DIRECT_IMAGE(taskCellPaperclipIconImageHighlighted, "paperclip-icon-white")
KESTRUN_DIRECT_IMAGE(taskCellStarIconImageNormal, "inbox-star-icon")
KESTRUN_DIRECT_IMAGE(taskCellStarIconImageHighlighted, "inbox-star-icon-white")
KESTRUN_DIRECT_IMAGE(emailReplyTabBarIcon, "reply-icon")
KESTRUN_DIRECT_IMAGE(emailReplyAllTabBarIcon, "reply-all-icon")
KESTRUN_DIRECT_IMAGE(emailForwardTabBarIcon, "forward-icon")
KESTRUN_DIRECT_IMAGE(emailSendStatusInfoIcon, "send-info-icon")
KESTRUN_DIRECT_IMAGE(starButtonOnImage, "star-icon-on")
KESTRUN_DIRECT_IMAGE(starButtonOffImage, "star-icon-off")
KESTRUN_DIRECT_IMAGE(threadViewReadIconImage, "mark-unread-button")
KESTRUN_DIRECT_IMAGE(threadViewUnreadIconImage, "listview-unread-dot")
KESTRUN_DIRECT_IMAGE(threadViewActionIconCheck, "check-icon")
KESTRUN_DIRECT_IMAGE(threadViewActionIconDelete, "delete-icon")
KESTRUN_DIRECT_IMAGE(threadViewActionIconList, "list-icon")
KESTRUN_DIRECT_IMAGE(threadViewActionIconClock, "clock-icon")
KESTRUN_DIRECT_IMAGE(threadViewActionIconKestrun, "kestrun-icon")
KESTRUN_DIRECT_IMAGE(threadViewActionIconCheckActive, "check-icon-active")
KESTRUN_DIRECT_IMAGE(threadViewActionIconDeleteActive, "delete-icon-active")
KESTRUN_DIRECT_IMAGE(threadViewActionIconListActive, "list-icon-active")
KESTRUN_DIRECT_IMAGE(threadViewActionIconClockActive, "clock-icon-active")
KESTRUN_DIRECT_IMAGE(threadViewActionIconKestrunActive, "kestrun-icon-active")
KESTRUN_DIRECT_IMAGE(settingsExclamationPointIconImage, "exclamation-point-icon")
KESTRUN_DIRECT_IMAGE(expandEmailOptionsArrowImage, "expand-email-options-arrow")
KESTRUN_DIRECT_IMAGE(createEmailCameraButtonImage, "new-message-camera-icon")
KESTRUN_DIRECT_IMAGE(createEmailAttachmentButtonImage, "new-message-attachment-paperclip-icon")
KESTRUN_DIRECT_IMAGE(addContactButtonImage, "add-contact-button")
KESTRUN_DIRECT_IMAGE(nameBubbleArrowImageNormal, "name-bubble-arrow")
KESTRUN_DIRECT_IMAGE(nameBubbleArrowImageHighlighted, "name-bubble-arrow-white")
KESTRUN_DIRECT_IMAGE(contactProfilePicturePlaceholderImage, "user-thumbnail-placeholder")
KESTRUN_DIRECT_IMAGE(itemRowActionIconCheck, "check-icon-white")
KESTRUN_DIRECT_IMAGE(itemRowActionIconDelete, "delete-icon-white")
KESTRUN_DIRECT_IMAGE(itemRowActionIconList, "list-icon-white")
KESTRUN_DIRECT_IMAGE(itemRowActionIconClock, "clock-icon-white")
KESTRUN_DIRECT_IMAGE(itemRowActionIconKestrun, "kestrun-icon-white")

#undef KESTRUN_CACHED_IMAGE
#undef KESTRUN_DIRECT_IMAGE

}  // namespace kestrun
