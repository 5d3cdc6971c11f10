// The web view's editing actions, and the keys the kit hands an editable page.
#include "ui/kit/gtk/gtk_web_view.h"

#include <cctype>
#include <functional>
#include <set>
#include <string>


namespace kui::gtk {

namespace {

// The key bindings' commands (key_bindings.h) that the engine performs as its own editing
// commands, of the same name with a capital first letter. Any other command, Tab's and Escape's
// among them, is not the page's to perform.
bool isEngineEditingCommand(const std::string& command) {
  static const std::set<std::string, std::less<>> commands = [] {
    std::set<std::string, std::less<>> names{"deleteBackward", "deleteForward", "insertNewline"};
    for (const char* move :
         {"moveUp", "moveDown", "moveLeft", "moveRight", "moveWordLeft", "moveWordRight",
          "moveToBeginningOfLine", "moveToEndOfLine", "moveToBeginningOfDocument", "moveToEndOfDocument"}) {
      names.insert(move);
      names.insert(std::string(move) + "AndModifySelection");
    }
    return names;
  }();
  return commands.contains(command);
}

struct EditingAction {
  const char* action;
  const char* command;
};

constexpr EditingAction kEditingActions[] = {
    {"copy", WEBKIT_EDITING_COMMAND_COPY},      {"cut", WEBKIT_EDITING_COMMAND_CUT},
    {"paste", WEBKIT_EDITING_COMMAND_PASTE},    {"selectAll", WEBKIT_EDITING_COMMAND_SELECT_ALL},
    {"undo", WEBKIT_EDITING_COMMAND_UNDO},      {"redo", WEBKIT_EDITING_COMMAND_REDO},
};

}  // namespace

bool GtkWebView::respondsTo(const std::string& action) const {
  for (const EditingAction& editing : kEditingActions) {
    if (action == editing.action) return true;
  }
  return WebView::respondsTo(action);
}

bool GtkWebView::perform(const std::string& action, Responder* sender) {
  for (const EditingAction& editing : kEditingActions) {
    if (action == editing.action) {
      if (delegate() != nullptr && delegate()->doCommandBySelector(*this, action)) return true;
      webkit_web_view_execute_editing_command(webView(), editing.command);
      return true;
    }
  }
  return WebView::perform(action, sender);
}

void GtkWebView::insertText(const std::string& text) {
  if (!isEditable() || text.empty()) return;
  webkit_web_view_execute_editing_command_with_argument(webView(), "InsertText", text.c_str());
}

bool GtkWebView::doCommandBySelector(const std::string& command) {
  if (respondsTo(command)) return perform(command, this);
  if (!isEditable() || !isEngineEditingCommand(command)) return WebView::doCommandBySelector(command);
  std::string name = command;
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  webkit_web_view_execute_editing_command(webView(), name.c_str());
  return true;
}

}  // namespace kui::gtk
