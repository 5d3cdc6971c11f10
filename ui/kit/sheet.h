// A window shown as a sheet over another until it ends with a return code: a dialog of the
// application's own views (a link dialog) rather than an alert. begin() shows it on the parent
// (Window::beginSheet); end() closes it and answers the completion, once. Closing the sheet's
// window (close) ends it as end(kModalResponseCancel) would.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/kit/window.h"

namespace kui {

class Sheet : public Window {
 public:
  explicit Sheet(Size contentSize) : Window(Rect({0, 0}, contentSize), kWindowStyleTitled) {}

  void begin(Window& parent, std::function<void(int64_t returnCode)> completion) {
    parent.beginSheet(std::static_pointer_cast<Window>(shared_from_this()), std::move(completion));
  }
  // Nothing when the sheet is not shown.
  void end(int64_t returnCode) {
    if (Window* parent = sheetParent()) parent->endSheet(*this, returnCode);
  }
};

}  // namespace kui
