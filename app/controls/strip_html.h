// Two text operations on HTML of the application layer.
//
// stripHTML reduces a fragment of HTML to its text with the HTML parser (gumbo): the text of every
// node in document order, joined without separators; entities arrive decoded; tags and comments
// give no text; a <br> gives one space; an element whose content a browser never shows as text
// (style, script, template, and the fallback of iframe, noembed and noframes) gives nothing, and
// one that is never closed takes the rest of the text with it. Malformed HTML never cuts the text
// short.
//
// removeInnerHTMLInKestrunTagsWithText empties the application's own inline tags for images and
// attachments ("<kestrun-img ...>...</kestrun-img>", "<kestrun-attach ...>...</kestrun-attach>"),
// keeping the tags. A tag in another letter case, or an opening tag without its closing tag, is
// copied through unchanged; a tag inside an emptied stretch goes with it.
//
// Plain functions; any thread.
#pragma once

#include <string>

namespace kestrun {

std::string stripHTML(const std::string& html);
std::string removeInnerHTMLInKestrunTagsWithText(const std::string& text);

}  // namespace kestrun
