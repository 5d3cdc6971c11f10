// The screen the inbox list shows while its place is empty: the day's picture (downloaded by the
// core, read through the bridge) seen through the shape of the logo, the line "You’re all done."
// and a share button. Clicking the picture opens its source page in the browser; the share button
// offers the two social networks with a prepared text and a composed picture.
//
// The main window controller makes it (hidden) and hands it to the inbox list controller, which
// sends fadeIn when its list becomes empty and fadeOut when it has rows. A fade-in waits 0.2
// seconds and then fades the view in over 1.5 seconds, reading the picture again (a new day's
// picture shows the next time); a fade-out hides it at once and cancels a fade-in still waiting.
//
// Sharing: there are no system sharing services here. The share button pops up a menu of
// "Twitter" and "Facebook"; choosing one puts the composed picture (as PNG, under
// kSharedImageType) and the text on the clipboard, opens the network's share address in the
// browser when one is set (setShareAddresses; none by default), and logs the destination
// ("twitter", "facebook"); dismissing the menu logs nothing. Without a picture the card is shared
// with its logo area empty.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/controls/labels.h"
#include "ui/kit/button.h"
#include "ui/kit/color.h"
#include "ui/kit/drag.h"
#include "ui/kit/image.h"
#include "ui/kit/layer.h"
#include "ui/kit/menu.h"
#include "ui/kit/view.h"

namespace kestrun {

class ZeroInboxView : public kui::View {
 public:
  // The clipboard type the composed picture goes under, PNG bytes (other programs read "image/png").
  static constexpr const char* kSharedImageType = kui::pasteboard_type::kPNG;
  // Where the logo mask stands in the shared card, and the card's and the mask's names.
  static constexpr double kSharedMaskX = 416;
  static constexpr double kSharedMaskY = 371;
  static constexpr const char* kSharedFrameImageName = "inbox-zero-social";
  static constexpr const char* kSharedMaskImageName = "inbox-zero-social-mask";
  static constexpr const char* kTwitterTitle = "Twitter";
  static constexpr const char* kFacebookTitle = "Facebook";
  // The view's size, which the window centres it at.
  static constexpr kui::Size kSize{350, 350};
  // The line under the picture, and its colour: the system's light grey, two thirds white.
  static constexpr const char* kSubtext = "You\xE2\x80\x99re all done.";
  static constexpr kui::Color kSubtextColor{2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, 1};

  // Hidden, of its intrinsic size, with its subviews built.
  ZeroInboxView();
  ~ZeroInboxView() override;

  // The page each network's share opens; none set, nothing opens.
  struct ShareAddresses {
    std::optional<std::string> twitter;
    std::optional<std::string> facebook;
  };
  void setShareAddresses(ShareAddresses addresses) { shareAddresses_ = std::move(addresses); }

  kui::Size intrinsicContentSize() const override { return kSize; }

  // Asks for performFadeIn in 0.2 seconds, clearing a fade-out's hold.
  void fadeIn();
  // Only while hidden and no fade-out came since the request: reads the picture again, then fades
  // the view in over 1.5 seconds.
  void performFadeIn();
  // Hides the view at once and keeps a waiting fade-in from showing it.
  void fadeOut();
  // Reads today's picture and its page from the bridge; the picture becomes the picture button's
  // image and alternate image, scaled down to the mask if larger. No stored picture: no image.
  void updateInstagramImage();

  // The picture button's action: logs the expanded-photo event and opens the picture's page.
  void handlePhotoToday();
  // The share button's action (on mouse-down): composes the picture, picks a text and pops up the
  // menu of the two networks below the button.
  void showShareServices();
  // A network was chosen: clipboard, address and event, as the header says. Another title does
  // nothing.
  void didShareWithService(const std::string& title);

  // One of the nine texts, by a uniformly random 32-bit number modulo 9.
  static std::string getRandomKestrunSharingText();
  // The text of that number (0 to 8); empty for any other.
  static std::string sharingTextAtIndex(uint32_t number);
  // The card with the picture in the logo's outline at (416, 371): the mask source-over, the
  // picture resized to a square of the mask's larger side source-in, the card destination-over.
  // The image is registered in memory (ui/kit/offscreen_image.h); the caller removes it.
  static kui::Image composeSharedImage(const kui::Image& picture);

  kui::Button& instagramImageView() const { return *instagramImageView_; }
  KTLabel& subtextView() const { return *subtextView_; }
  kui::Button& shareButton() const { return *shareButton_; }
  const kui::Layer& maskLayer() const { return *maskLayer_; }
  const std::optional<kui::Image>& zeroInboxImage() const { return zeroInboxImage_; }
  const std::string& instragramURL() const { return instragramURL_; }
  bool ignoreFadeIn() const { return ignoreFadeIn_; }
  // What the last share offered: the composed picture and the text.
  const std::optional<kui::Image>& sharedImage() const { return sharedImage_; }
  const std::string& sharedText() const { return sharedText_; }

  bool respondsTo(const std::string& action) const override;
  bool perform(const std::string& action, kui::Responder* sender) override;

 private:
  void setupInstagramImageLayer();
  // Drops a picture this view registered in memory.
  static void forget(std::optional<kui::Image>& image);

  std::shared_ptr<kui::Layer> maskLayer_;
  std::shared_ptr<kui::Button> instagramImageView_;
  std::shared_ptr<KTLabel> subtextView_;
  std::shared_ptr<kui::Button> shareButton_;
  std::optional<kui::Image> zeroInboxImage_;
  std::string instragramURL_;
  bool ignoreFadeIn_ = false;
  std::optional<kui::Image> sharedImage_;
  std::string sharedText_;
  std::shared_ptr<kui::Menu> shareMenu_;  // the last one popped up
  ShareAddresses shareAddresses_;
};

}  // namespace kestrun
