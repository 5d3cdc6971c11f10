// What the walk's steps share to send real input to the application's own views: the points they
// lie at in their windows (the main window's inbox rows among them), and the X server's taking of
// each key and click.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/kit/geometry.h"
#include "ui/kit/view.h"
#include "ui/kit/window.h"

namespace kestrun_run {

// Where a view lies in its window.
kui::Rect inWindow(const kui::View& view);
// The main window; throws when none shows.
std::shared_ptr<kui::Window> mainWindow();
// Where the inbox list's row `row` (its first is firstRowNumber()) lies in the main window.
kui::Rect rowInWindow(int64_t row);
kui::Point middle(const kui::Rect& rect);
// Throws naming `what` when the X server did not take the input (`sent` false).
void check(bool sent, const std::string& what);

}  // namespace kestrun_run
