/*
 * Turns the page's answer about the selection, and what the user typed as a link, into addresses
 * and markup for the page. EditorSelection::fromJSON reads the answer, and listItems builds list
 * items from it; linkMarkup and listItems both pass their text through escapedHTML, so a caller
 * should hand them plain text.
 */
#include "app/compose/compose_editor_text.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "app/controls/link_detector.h"
#include "app/controls/string_helpers.h"

namespace kestrun {

namespace {

bool isBareHostName(std::string_view text) {
  bool dotted = false;
  size_t labelLength = 0;
  for (char c : text) {
    if (c == '.') {
      // An empty label rules the text out, so ".com" and "a..b" fail here.
      if (labelLength == 0) return false;
      dotted = true;
      labelLength = 0;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
      ++labelLength;
    } else {
      return false;
    }
  }
  // The last label is checked here, as no dot follows it: "example.com" ends with a count of 3 and
  // passes, "example.com." ends with 0 and fails, and "localhost" has no dot.
  return dotted && labelLength > 0;
}

}  // namespace

EditorSelection EditorSelection::fromJSON(const jsonette::Json& value) {
  EditorSelection selection;
  if (!value.is_object()) return selection;
  selection.sameContainer = value["sameContainer"].bool_value();
  selection.collapsed = value["collapsed"].bool_value();
  selection.text = value["text"].string_value();
  selection.href = value["href"].string_value();
  // An anchor without an address does not count as a link, so the link dialog inserts a new link
  // there and does not try to rewrite one.
  selection.isLink = value["isLink"].bool_value() && !selection.href.empty();
  for (const jsonette::Json& line : value["lines"].array_items()) selection.lines.push_back(line.string_value());
  selection.lineText = value["lineText"].string_value();
  selection.inListItem = value["inListItem"].bool_value();
  return selection;
}

std::string escapedHTML(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  // Each character is looked at once, so the ampersands added here are not escaped again. Text
  // that is already escaped does get escaped a second time.
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string linkAddressForText(const std::string& typed) {
  std::string lower = typed;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::string_view scheme : {"http://", "https://", "mailto:"}) {
    if (lower.find(scheme) != std::string::npos) return typed;
  }
  return (stringIsValidEmailAddress(typed) ? "mailto:" : "http://") + typed;
}

std::string linkMarkup(const std::string& address, const std::string& text) {
  return "<a href=\"" + escapedHTML(address) + "\">" + escapedHTML(text) + "</a>";
}

std::vector<std::string> listItems(const EditorSelection& selection) {
  std::vector<std::string> items;
  if (selection.sameContainer) {
    std::string line = trimmedOfWhiteSpaceAndLineBreaks(selection.lineText);
    if (!line.empty()) {
      items.push_back("<li>" + escapedHTML(line) + "</li>");
    } else if (!selection.inListItem) {
      // The empty item lets a list be started on a blank line. Inside a list item nothing is
      // added, and the empty result tells the caller to leave the page alone.
      items.emplace_back("<li></li>");
    }
    return items;
  }
  for (const std::string& line : selection.lines) {
    // Lines "a", "" and "b" give two items; a line of spaces is not empty and gives one as well.
    if (!line.empty()) items.push_back("<li>" + escapedHTML(line) + "</li>");
  }
  return items;
}

bool holdsLink(const std::string& text) {
  return !detectLinks(text).empty() || isBareHostName(trimmedOfWhiteSpaceAndLineBreaks(text));
}

}  // namespace kestrun
