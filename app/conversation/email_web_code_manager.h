// The code and pictures the application's web views put into their pages: the body page's script
// and style sheet, the attachment icons (as script variables for the body page, as data URLs by
// icon variable for attachment descriptions, the close icon of compose attachments), the table
// from MIME type to icon variable, the compose style sheet, the signature editor's script, and a
// script that switches off the page functions that open windows, dialogs or network requests.
//
// Every result is made on its first request from the main bundle (kui::Bundle::main()) and kept
// for the life of the process; later calls return the same object. The icon results are made
// whatever the bundle holds (an image that is missing gets an empty Base64 text and an error in
// the log); a bundle text that cannot be read is nullptr and is read again on the next call, until
// it can be.
//
// Threads: called on the main thread by the views; the bridge reaches the icon tables from any
// thread through iconProvider(), so every cache is guarded and safe on any thread. The returned
// references and pointers stay valid until the process ends.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "app/bridge/attachment_files.h"

namespace kestrun {

class EmailWebCodeManager {
 public:
  using Table = std::map<std::string, std::string>;

  EmailWebCodeManager() = delete;

  // Image resource of the bundle (a PNG, named without ".png") -> icon variable; 13 entries.
  static const Table& iconFileNameMapping();
  // One declaration per icon, `var <variable> = "data:image/png;base64,<...>"; ` (with the blank).
  static const std::string& attachmentIconFilenames();
  // Icon variable -> the data URL of its image, for the 13 icons.
  static const Table& encodedIconMapping();
  // The data URL of attachment-close-icon.png.
  static const std::string& attachmentCloseIcon();
  // MIME type -> icon variable; 46 entries. A type it lacks has no icon of its own.
  static const Table& mimeTypeMapping();
  // A one-line script that replaces fourteen window, location and request members with functions
  // that do nothing.
  static const std::string& javascriptOverrides();

  // The UTF-8 texts of body.js, body.css, signature.js.txt and compose.css.txt; nullptr while the
  // file cannot be read.
  static const std::string* bodyJavascript();
  static const std::string* bodyCSS();
  static const std::string* signatureJavascript();
  static const std::string* composeCSS();

  // The bundle image (from iconFileNameMapping) of a MIME type's icon, in any letter case; the
  // generic one for a type without an icon of its own.
  static std::string iconImageNameForMimeType(const std::string& mimeType);

  // The icon tables as the bridge's AttachmentIconProvider: a MIME type's key from
  // mimeTypeMapping (in any letter case), a key's icon from encodedIconMapping. One instance per
  // process.
  static std::shared_ptr<const AttachmentIconProvider> iconProvider();
};

}  // namespace kestrun
