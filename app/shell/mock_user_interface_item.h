// What a key command shows to validation in place of a menu item: the action the key asks for and a
// tag (never set by the menu). It has no title, so a validator that retitles items leaves it alone.
// The main menu keeps one and reuses it for every key it maps (kt_main_menu.h).
//
// Plain value; main thread, like the menu.
#pragma once

#include "ui/kit/responder.h"

namespace kestrun {

// An empty action stands for none.
struct MockUserInterfaceItem : kui::UserInterfaceItem {};

}  // namespace kestrun
