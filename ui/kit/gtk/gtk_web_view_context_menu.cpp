// The web view's context menu: what the delegate's filter keeps of the default items.
#include "ui/kit/gtk/gtk_web_view.h"

#include <vector>

#include "ui/kit/gtk/callback_guard.h"
#include "ui/kit/gtk/web_engine.h"

namespace kui::gtk {

namespace {

// Rebuilds WebKit's context menu from the items the delegate keeps. The signal handler turns each
// item that has a row in the table into a tag and a title, offers the list to the delegate,
// empties the menu and appends what comes back, in the order returned. Most rows stay WebKit's
// stock actions, while copy, cut and paste become actions that call the view's perform().
struct MenuTag {
  WebKitContextMenuAction action;
  int tag;
  const char* title;
  const char* editing = nullptr;  // the editing action the item performs through the view
};

// Read both ways: from WebKit's action to the tag the delegate sees, and from a kept tag back to
// the action. An item without a row never reaches the delegate and is gone once the menu is
// emptied. Tags must stay unique, since the rebuilding loop appends an item for each matching row.
constexpr MenuTag kMenuTags[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, kContextMenuOpenLinkInNewWindow, "Open Link in New Window"},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, kContextMenuDownloadLinkToDisk, "Download Linked File"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, kContextMenuCopyLinkToClipboard, "Copy Link"},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, kContextMenuOpenImageInNewWindow, "Open Image in New Window"},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, kContextMenuDownloadImageToDisk, "Download Image"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, kContextMenuCopyImageToClipboard, "Copy Image"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, kContextMenuCopy, "Copy", "copy"},
    {WEBKIT_CONTEXT_MENU_ACTION_STOP, kContextMenuStop, "Stop"},
    {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, kContextMenuReload, "Reload"},
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, kContextMenuCut, "Cut", "cut"},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, kContextMenuPaste, "Paste", "paste"},
};

}  // namespace

gboolean GtkWebView::contextMenu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, GtkWebView* self) {
  std::vector<ContextMenuItem> defaults;
  for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
    WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(item->data));
    for (const MenuTag& known : kMenuTags) {
      if (known.action == action) defaults.push_back({known.tag, known.title});
    }
  }
  std::vector<ContextMenuItem> kept =
      self->delegate() ? self->delegate()->contextMenuItems(*self, defaults) : defaults;
  webkit_context_menu_remove_all(menu);
  for (const ContextMenuItem& item : kept) {
    for (const MenuTag& known : kMenuTags) {
      if (known.tag != item.tag) continue;
      if (known.editing == nullptr) {
        webkit_context_menu_append(
            menu, webkit_context_menu_item_new_from_stock_action_with_label(known.action, item.title.c_str()));
        continue;
      }
      // Editing items go through perform(), so the delegate sees them as it sees the keys and the
      // menu bar's.
      GSimpleAction* action = g_simple_action_new(known.editing, nullptr);
      // The connection ends when the web view is finalized, so the handler never gets a dangling
      // pointer. It looks the view up again because the native widget is all it is given. The
      // action's name is the editing action, so one handler serves all three: "cut" activated
      // calls perform("cut").
      g_signal_connect_object(action, "activate", G_CALLBACK(+[](GSimpleAction* activated, GVariant*, gpointer native) {
                                if (GtkWebView* view = WebEngine::shared().viewOf(WEBKIT_WEB_VIEW(native))) {
                                  guard("a context menu action", [&] {
                                    view->perform(g_action_get_name(G_ACTION(activated)), nullptr);
                                  });
                                }
                              }),
                              self->webView(), GConnectFlags(0));
      webkit_context_menu_append(
          menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action), item.title.c_str(), nullptr));
      // The menu item holds its own reference; this drops the one from creation.
      g_object_unref(action);
    }
  }
  return kept.empty();  // nothing left: no menu
}

}  // namespace kui::gtk
