// What the walk's steps share to send real input to the application's own views: the points they
// lie at in their windows, and the X server's taking of each key and click.
//
// Threads: main thread only.
#pragma once

#include <string>

#include "ui/kit/geometry.h"
#include "ui/kit/view.h"

namespace kestrun_run {

// Where a view lies in its window.
kui::Rect inWindow(const kui::View& view);
kui::Point middle(const kui::Rect& rect);
// Throws naming `what` when the X server did not take the input (`sent` false).
void check(bool sent, const std::string& what);

}  // namespace kestrun_run
