// The key view loop made from a window's layout: the views of the content view's tree that take
// the keyboard, chained in reading order (top to bottom, then left to right, by the top left
// corner of their frames in window coordinates; tree order among equals) with the last leading
// back to the first, so that Tab (Window::selectNextKeyView) walks them. A window whose content
// changes calls it again once the new content is in place.
//
// Taken in: views that are not hidden and accept first responder at the time of the call. Their
// subviews are not looked into: a view that takes the keyboard keeps its inner parts to itself. The
// views left out keep whatever next key view they had.
//
// Threads: main thread only.
#pragma once

namespace kui {

class View;
class Window;

// Lays the window out where needed, then sets the loop as above.
void recalculateKeyViewLoop(Window& window);
// The same over the subviews of `container` alone, its window laid out first when it has one: the
// loop of a view that takes the keyboard as a whole in its window's loop but has fields of its own
// (a form placed in another window's content). The window's loop is left as it is.
void recalculateKeyViewLoop(View& container);

}  // namespace kui
