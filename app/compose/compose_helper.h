// ComposeHelper: pasted rich text made ready for the compose page: the text as HTML, and the
// attachments it carries, in the order they stand.
//
// The HTML holds one "<p>" per line of the text ("<p><br></p>" for an empty one); bold, italic,
// underline, colour and links as elements around their text; every text and attribute value
// escaped; and one "<img>" per attachment character, whose place the page fills with the uploaded
// file (the compose view's "replacementImages", in the same order). It holds no line break.
//
// Class functions only; any thread.
#pragma once

#include <string>
#include <vector>

#include "ui/kit/attributed_text.h"

namespace kestrun {

class ComposeHelper {
 public:
  ComposeHelper() = delete;

  static std::string htmlForAttributedString(const kui::AttributedText& text);
  // One per attachment character, in order: two equal neighbours are two attachments.
  static std::vector<kui::TextAttachment> attachmentsFromAttributedString(const kui::AttributedText& text);
};

}  // namespace kestrun
