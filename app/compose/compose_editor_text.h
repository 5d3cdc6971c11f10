// The texts the compose editor hands its page for the link and list commands, made from the page's
// answer about the selection. Plain functions and values; any thread.
#pragma once

#include <string>
#include <vector>

#include "ui/kit/web_view.h"

namespace kestrun {

// The page's answer about the selection (kestrunEditor.selectionInfo in the compose page).
struct EditorSelection {
  bool sameContainer = true;  // starts and ends in one node
  bool collapsed = true;      // a caret
  std::string text;           // the selected text
  std::string href;           // the address of the enclosing link, "" outside one
  bool isLink = false;        // that element is an "a" with an address
  std::vector<std::string> lines;  // the selected text split at its line breaks
  std::string lineText;       // for a list in one node: the whole line
  bool inListItem = false;    // that node lies in a list item

  // A value that is not an object reads as a caret in one node outside any link.
  static EditorSelection fromJSON(const jsonette::Json& value);
};

// Text as HTML text or attribute value: & < > " ' escaped.
std::string escapedHTML(const std::string& text);

// The address a link gets from what was typed: as typed when it holds "http://", "https://" or
// "mailto:" anywhere in any case; else "mailto:" before an e-mail address, "http://" before
// anything else.
std::string linkAddressForText(const std::string& typed);

// Whether the link dialog's field holds a link: the link detector finds one in it, or, trimmed, it
// is a bare host name ("example.com": labels of ASCII letters, digits and hyphens joined by dots,
// at least one dot), which gets "http://" as its address.
bool holdsLink(const std::string& text);

// <a href="address">text</a>, both escaped.
std::string linkMarkup(const std::string& address, const std::string& text);

// The list items of a list command, as markup ("<li>...</li>" each, the text escaped):
// in one node the whole line, trimmed, or one empty item for a blank line outside a list item and
// none inside one; across nodes every non-empty line, untrimmed, in order.
std::vector<std::string> listItems(const EditorSelection& selection);

}  // namespace kestrun
