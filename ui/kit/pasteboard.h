// What a paste or a drop offers, in the kinds the application reads: HTML, rich text (attributed
// text whose attachments carry their files, attributed_text.h), a list of file names, a list of
// URLs and plain text.
//
// A pasteboard is a plain value read from a payload (drag.h): the payload's HTML, files, URLs and
// text as they stand, and a picture (PNG bytes under pasteboard_type::kPNG, what another program
// copies as "image/png") as rich text of one attachment named "unknown.png", the name a picture
// without a file of its own gets. general() is the clipboard (app_services.h) read so: GDK's in the
// program, the recording services' in-memory one in tests, where a test puts what it pastes with
// setClipboard.
//
// Plain value; any thread (general() on the main thread).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/kit/attributed_text.h"
#include "ui/kit/drag.h"

namespace kui {

struct Pasteboard {
  // The name a pasted picture without a file of its own gets.
  static constexpr const char* kUnknownImageName = "unknown.png";

  std::optional<std::string> html;
  std::vector<AttributedText> attributedStrings;
  std::vector<std::string> filenames;  // absolute paths
  std::vector<std::string> urls;
  std::optional<std::string> string;

  static Pasteboard withPayload(const DragPayload& payload);
  // The clipboard's content now; nothing while another program's content is still being read
  // (app_services.h), when the pasteboard would hold only part of it.
  static std::optional<Pasteboard> general();

  bool operator==(const Pasteboard&) const = default;
};

}  // namespace kui
