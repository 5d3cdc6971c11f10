/*
 * Builds the sign-in pages as plain strings, without keeping any state. Titles and hidden-field
 * names and values pass through the escaping function, while a page's body goes in unchanged, so
 * whoever builds the body must escape the text in it.
 */
#include "tools/sync_server/web_page.h"

namespace sync_server {

std::string html_escape(const std::string& text) {
  std::string out;
  // One pass over the input, so the "&" of an entity just written is not escaped again: "a<b&c"
  // becomes "a&lt;b&amp;c". Bytes of multi-byte UTF-8 characters match no case and are copied.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string html_page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=320\"><title>" +
         html_escape(title) +
         "</title><style>"
         "body{font-family:Helvetica,Arial,sans-serif;font-size:14px;margin:0 auto;padding:16px;"
         "max-width:320px;box-sizing:border-box;color:#222}"
         "h1{font-size:18px}label{display:block;margin-top:10px}"
         "input[type=email],input[type=text],input[type=password]{width:100%;box-sizing:border-box;"
         "padding:6px;font-size:14px}"
         "button{width:100%;margin-top:12px;padding:8px;font-size:14px}"
         ".error{color:#b00020}"
         "</style></head><body><h1>" +
         html_escape(title) + "</h1>\n" + body + "\n</body></html>\n";
}

std::string hidden_field(const std::string& name, const std::string& value) {
  return "<input type=\"hidden\" name=\"" + html_escape(name) + "\" value=\"" + html_escape(value) + "\">";
}

}  // namespace sync_server
