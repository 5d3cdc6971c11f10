// What one e-mail's body may cost the conversation. The web engine lays a page out whole: a body
// of 20 MB of HTML took its web process past 1.2 GB and half a minute before it was drawn, and
// made the program hold copies of it at every step of the way to the page. So the conversation
// shows a body's HTML inline up to kMaxInlineBodyBytes; a longer body shows its beginning, cut
// there, under a notice that says so and where the rest is: the e-mail's own window (the
// full-body window, opened from the header's button or by a double click on the header), which
// shows the body whole. Each cut is logged when its page loads. A tall page stands in a view of at
// most kMaxBodyViewHeight and scrolls within it.
//
// Threads: any (pure functions).
#pragma once

#include <cstddef>
#include <string>

namespace kestrun {

// The most HTML, in bytes, that the conversation shows of one e-mail's body: 2 MiB, which its page
// draws within a few seconds in a web process of a few hundred MB.
constexpr size_t kMaxInlineBodyBytes = 2 * 1024 * 1024;

// The tallest a body's view stands in the conversation, in points; a taller page scrolls within
// it. The engine draws all of a view that stands in a window, shown or not: a page of 430,000
// points (2 MiB of a newsletter's tables) stood in a view as tall took its web process past a GB,
// and never showed.
constexpr double kMaxBodyViewHeight = 8192;

// The notice over a body shown cut.
constexpr const char* kCutBodyNotice =
    "This message is too large to show here in full: only its beginning is shown below. Open it in its "
    "own window to read all of it.";

// `html` whole when it holds at most `maxBytes`; otherwise the notice, then `html` cut within
// `maxBytes` at the end of a tag or, without one near the bound, before a tag open at the bound or
// at a space or a line's end in the text after the last tag (never inside a tag, an entity or a
// character's bytes). `cut` tells which.
std::string boundedBodyHTML(const std::string& html, size_t maxBytes, bool* cut = nullptr);

}  // namespace kestrun
