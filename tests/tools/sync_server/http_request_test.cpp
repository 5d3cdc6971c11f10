// The request reading that the sync server and the HTTPS test server share: the head, header
// parameters and multipart bodies, as both servers' clients send them and as they break.
#include "tools/http_request/http_request.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpRequestTest, HeadSplitsTheTargetAndFoldsHeaderNames) {
  // The header lines cover one lenient case each: blanks around a name and value are trimmed, a
  // line with no colon is skipped without failing the parse, and names differing only in case
  // share one key, where the later value wins, so x-a ends up as 2.
  std::optional<http_request::Request> request = http_request::parse_head(
      "POST /a/b?x=1&y HTTP/1.1\r\nContent-Type : text/plain \r\nno colon\r\nX-A: 1\r\nx-a: 2");
  // This has to stop the test, since dereferencing an empty optional below would be undefined
  // behaviour.
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "POST");
  EXPECT_EQ(request->target, "/a/b?x=1&y");
  EXPECT_EQ(request->path, "/a/b");
  EXPECT_EQ(request->query, "x=1&y");
  const std::map<std::string, std::string> headers{{"content-type", "text/plain"}, {"x-a", "2"}};
  EXPECT_EQ(request->headers, headers);
  EXPECT_EQ(http_request::media_type(*request), "text/plain");

  EXPECT_TRUE(http_request::parse_head("GET / HTTP/1.1"));
  EXPECT_FALSE(http_request::parse_head("GET /"));
  EXPECT_FALSE(http_request::parse_head(""));
}

TEST(HttpRequestTest, HeaderParametersQuotedOrNot) {
  // The filename rows guard against matching name inside filename, and the "c;d" row against
  // ending a quoted value at its semicolon.
  const struct {
    const char* header;
    const char* name;
    const char* value;
  } cases[] = {
      {"form-data; name=\"a b\"; filename=\"c;d\"", "name", "a b"},
      {"form-data; name=\"a b\"; filename=\"c;d\"", "filename", "c;d"},
      {"form-data; filename=\"f\"; name=\"n\"", "name", "n"},
      {"form-data; filename=\"f\"", "name", ""},
      {"multipart/form-data; Boundary= xyz ; charset=utf-8", "boundary", "xyz"},
      {"multipart/form-data; boundary=\"q\"", "boundary", "q"},
      {"multipart/form-data; boundary=", "boundary", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(http_request::header_parameter(c.header, c.name), c.value) << c.header;
}

TEST(HttpRequestTest, MultipartPartsUpToTheClosingDelimiter) {
  // The line break before a delimiter belongs to the delimiter, so the first content is "field"
  // without one. The "-B" line has a single dash and must stay in the second part's content.
  const std::string body =
      "preamble\r\n--B\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nfield\r\n"
      "--B\r\ncontent-disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\nContent-Type: text/plain\r\n\r\n"
      "line\r\n-B\r\n--B--\r\n";
  http_request::Multipart multipart = http_request::parse_multipart(body, "B");
  EXPECT_TRUE(multipart.complete);
  ASSERT_EQ(multipart.parts.size(), 2u);
  EXPECT_EQ(multipart.parts[0].name, "f");
  EXPECT_EQ(multipart.parts[0].filename, "");
  EXPECT_EQ(multipart.parts[0].content, "field");
  EXPECT_EQ(multipart.parts[1].name, "file");
  EXPECT_EQ(multipart.parts[1].filename, "a.txt");
  EXPECT_EQ(multipart.parts[1].content, "line\r\n-B");

  // A body that breaks off keeps the parts before the break and says it is not complete.
  http_request::Multipart cut = http_request::parse_multipart(body.substr(0, body.find("line")), "B");
  EXPECT_FALSE(cut.complete);
  // The cut falls just after the second part's headers, so that part has no closing delimiter and
  // is dropped.
  EXPECT_EQ(cut.parts.size(), 1u);
  EXPECT_FALSE(http_request::parse_multipart(body, "").complete);
  EXPECT_FALSE(http_request::parse_multipart("--Bjunk", "B").complete);
}

TEST(HttpRequestTest, UrlDecodingAndQueries) {
  EXPECT_EQ(http_request::url_decode("a+b%20c%2", true), "a b c%2");
  // An escape without two hex digits stays as written, while %41 still decodes; passing false
  // keeps the plus sign.
  EXPECT_EQ(http_request::url_decode("a+b%2g%41", false), "a+b%2gA");
  const http_request::FieldList fields{{"a", "1"}, {"b c", ""}, {"a", "2=3"}};
  // Empty pieces between or after ampersands add no field, and repeated names are all kept, unlike
  // headers.
  EXPECT_EQ(http_request::parse_query("a=1&&b+c&a=2%3D3&"), fields);
}

}  // namespace
