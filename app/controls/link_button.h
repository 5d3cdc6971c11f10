// A text link: a borderless button whose title is an attributed string, right-aligned in h3 and
// kestrunBlueColor unless the caller gives other attributes. Pressing it does not highlight it, and
// it posts no click notification (it is no KTButton).
//
// The class-wide default attributes are built on first use and live for the process.
//
// Threads: main thread only.
#pragma once

#include <optional>
#include <string>

#include "ui/kit/button.h"

namespace kestrun {

class KTLinkButton : public kui::Button {
 public:
  KTLinkButton();

  // h3, right-aligned, kestrunBlueColor.
  static const kui::TextAttributes& defaultTitleAttributes();

  // Keeps the title and shows it with the attributes, or with the default ones when none are given.
  void fillTitle(const std::string& title,
                 const std::optional<kui::TextAttributes>& attributes = std::nullopt);
  // The title last filled, as the caller gave it; none before the first fillTitle().
  const std::optional<std::string>& plainTitle() const { return plainTitle_; }
  // Recolours the whole shown title; does nothing while no title has been filled.
  void changeColor(const kui::Color& color);

  // Enables the link and colours it kestrunBlueColor.
  static void enableButton(KTLinkButton& button);
  // Disables the link and colours it kestrunDarkGrayColor.
  static void disableButton(KTLinkButton& button);

 private:
  std::optional<std::string> plainTitle_;
};

}  // namespace kestrun
