// The compose view's one-line subject field: no border or bezel, no background, composerSubjectFont
// in kestrunDarkestGrayColor, the placeholder "Subject" in the placeholder attributes. Text that
// reaches it with line breaks (a paste of several lines, the native editor's input) arrives as one
// line: every break becomes a space before the field and its delegate hear of the change.
//
// Views are made with std::make_shared. Threads: main thread only.
#pragma once

#include <string>

#include "ui/kit/text_field.h"

namespace kestrun {

class ComposeViewSubjectField : public kui::TextField {
 public:
  ComposeViewSubjectField() : ComposeViewSubjectField(kui::Rect()) {}
  explicit ComposeViewSubjectField(const kui::Rect& frame);

  // "\r\n", "\r" and "\n" each become one " ".
  static std::string joinedLines(const std::string& text);

  void insertText(const std::string& text) override;
};

}  // namespace kestrun
