// The title on the left of a compose field ("To:", "Cc:", "From:"): a static label in font p and
// kestrunDarkGrayColor, placed by constraints.
//
// Views are made with std::make_shared. Threads: main thread only.
#pragma once

#include <string>

#include "app/controls/labels.h"

namespace kestrun {

class KTComposeViewLabel : public KTSimpleLabel {
 public:
  explicit KTComposeViewLabel(std::string string);
};

}  // namespace kestrun
