// The desktop clipboard as the program reads it: what it put there stays its own until other
// content replaces it (a web view's copy happens in this process too), which is then read whole,
// each kind up to the read limit.
#include <gtest/gtest.h>

#include <string>

#include "ui/kit/app_services.h"
#include "ui/kit/gtk/gtk_app_services.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace kui::testing {
namespace {

// Puts content on the clipboard as any other owner would, and waits until it has been read.
DragPayload replacedWith(GdkContentProvider* content) {
  GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
  gdk_clipboard_set_content(clipboard, content);
  g_object_unref(content);
  std::shared_ptr<AppServices> services = AppServices::shared();
  EXPECT_TRUE(services->isClipboardBeingRead());
  EXPECT_TRUE(waitFor([&] { return !services->isClipboardBeingRead(); }));
  return services->clipboard();
}

GdkContentProvider* pngOf(size_t size) {
  GBytes* bytes = g_bytes_new_take(g_malloc0(size), size);
  GdkContentProvider* provider = gdk_content_provider_new_for_bytes("image/png", bytes);
  g_bytes_unref(bytes);
  return provider;
}

TEST(ClipboardTest, OtherContentReplacesOursAndIsReadWholeUpToTheLimit) {
  ASSERT_TRUE(installRealBackend());
  std::shared_ptr<AppServices> services = AppServices::shared();
  DragPayload ours;
  ours.text = "shared card";
  ours.custom[pasteboard_type::kPNG] = "\x89PNG";
  services->setClipboard(ours);
  EXPECT_FALSE(services->isClipboardBeingRead());
  EXPECT_EQ(services->clipboard(), ours);

  DragPayload copied = replacedWith(gdk_content_provider_new_typed(G_TYPE_STRING, "copied in the editor"));
  EXPECT_EQ(copied.text, "copied in the editor");
  EXPECT_TRUE(copied.custom.empty()) << "our earlier picture is gone";

  GdkContentProvider* small[] = {gdk_content_provider_new_typed(G_TYPE_STRING, "picture"), pngOf(1024)};
  DragPayload picture = replacedWith(gdk_content_provider_new_union(small, 2));
  EXPECT_EQ(picture.text, "picture");
  EXPECT_EQ(picture.custom[pasteboard_type::kPNG], std::string(1024, '\0'));

  GdkContentProvider* large[] = {gdk_content_provider_new_typed(G_TYPE_STRING, "large"),
                                 pngOf(gtk::GtkAppServices::kMaxClipboardRead + 1)};
  DragPayload tooLarge = replacedWith(gdk_content_provider_new_union(large, 2));
  EXPECT_EQ(tooLarge.text, "large");
  EXPECT_TRUE(tooLarge.custom.empty()) << "a picture past the limit is left out";
}

}  // namespace
}  // namespace kui::testing
