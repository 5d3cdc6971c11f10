// A drag payload as GDK's content: every kind of the payload is offered under its type, and a URI
// list is read back into files and links.
#include "ui/kit/gtk/payload_content.h"

#include <gtest/gtest.h>

namespace kui::gtk {
namespace {

// Fills one payload with text, HTML, a link, a file and two custom types, and checks which formats
// its content provider offers. The links and files are then written as a URI list and parsed into
// a second payload, which must match the first.
TEST(PayloadContentTest, TheProviderOffersEveryKindAndUriListsReadBack) {
  DragPayload payload;
  payload.text = "plain";
  payload.html = "<b>bold</b>";
  payload.urls = {"https://example.com/a b"};
  payload.filePaths = {"/tmp/report 1.pdf"};
  payload.custom["com.kestrun.rows"] = "1,2,3";
  // PNG is offered under its standard MIME type, while the other custom type gets the
  // application's prefix.
  payload.custom[pasteboard_type::kPNG] = "\x89PNG";
  GdkContentProvider* provider = contentProviderFor(payload);
  ASSERT_NE(provider, nullptr);
  GdkContentFormats* formats = gdk_content_provider_ref_formats(provider);
  EXPECT_TRUE(gdk_content_formats_contain_gtype(formats, G_TYPE_STRING));
  EXPECT_TRUE(gdk_content_formats_contain_gtype(formats, GDK_TYPE_FILE_LIST));
  EXPECT_TRUE(gdk_content_formats_contain_mime_type(formats, "text/html"));
  EXPECT_TRUE(gdk_content_formats_contain_mime_type(formats, "text/uri-list"));
  EXPECT_TRUE(gdk_content_formats_contain_mime_type(formats, "application/x-kestrun-com.kestrun.rows"));
  EXPECT_TRUE(gdk_content_formats_contain_mime_type(formats, "image/png")) << "a picture other programs paste";
  gdk_content_formats_unref(formats);
  g_object_unref(provider);
  // An empty payload gives no provider at all, so callers must expect null.
  EXPECT_EQ(contentProviderFor(DragPayload{}), nullptr);

  std::string list = uriListOf(payload);
  // The link is written as it stands, space included, while the path is percent-encoded.
  EXPECT_EQ(list, "https://example.com/a b\r\nfile:///tmp/report%201.pdf\r\n");
  DragPayload read;
  // The comment line and the blank last line must add no entries.
  readUriList("# a comment\r\n" + list + "\r\n", read);
  EXPECT_EQ(read.urls, payload.urls);
  EXPECT_EQ(read.filePaths, payload.filePaths);
}

}  // namespace
}  // namespace kui::gtk
