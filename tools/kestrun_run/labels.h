// The run program's own window (the notification card) draws its words with plain labels in one
// family; these make them alike.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>

#include "ui/kit/font.h"
#include "ui/kit/geometry.h"
#include "ui/kit/label.h"

namespace kestrun_run {

kui::Font font(double size, int weight = kui::Font::kRegularWeight);
// A one-line label at `frame`, its text centred vertically.
std::shared_ptr<kui::Label> label(const kui::Rect& frame, const std::string& text, const kui::Font& font);

}  // namespace kestrun_run
