// A line of text as the application's labels draw it, drawn by the test program itself in a window
// of its own and read back, and found again in a picture of the program's: a window of the program
// that shows the same text in the same font and colour on white shows the same pixels there, so the
// picture tells which text it shows.
//
// Threads: main thread only (it turns GTK's main loop while it waits).
#pragma once

#include <optional>
#include <string>

#include "ui/kit/color.h"
#include "ui/kit/font.h"
#include "ui/kit/geometry.h"
#include "ui/kit/testing/gtk/picture.h"

namespace e2e {

// The text drawn by a label of `size`, centred, on white, cut to the pixels it inks; none when the
// window could not be shown or read. The window is closed again before this returns.
std::optional<kui::testing::Picture> drawnText(const std::string& text, const kui::Font& font, const kui::Color& color,
                                               kui::Size size);

// Whether `part` stands in `picture`, pixel for pixel, anywhere within `area` (of the picture's
// coordinates; `part`'s top left corner in it).
bool showsPart(const kui::testing::Picture& picture, const kui::testing::Picture& part, kui::Rect area);
// Where `part`'s top left corner stands in `picture` within `area`, the topmost leftmost place
// first; none when it stands nowhere there.
std::optional<kui::Point> wherePart(const kui::testing::Picture& picture, const kui::testing::Picture& part,
                                    kui::Rect area);

}  // namespace e2e

namespace e2e {

// Where `text` (drawnText) stands in `picture` with its top left corner within `area`, a word of its
// own (nothing but white in the two columns of pixels either side); none when it does not. A
// window places a label at a fraction of a pixel of its own, so some glyphs stand a pixel off the
// test's drawing and pixels differ: what is compared is how much ink each column and each line of
// pixels holds, summed over three neighbours, which a glyph a pixel off hardly changes and another
// text does.
std::optional<kui::Point> findsText(const kui::testing::Picture& picture, const kui::testing::Picture& text,
                                    kui::Rect area);

}  // namespace e2e
