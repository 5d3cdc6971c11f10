#include "app/controls/strip_html.h"

#include <gtest/gtest.h>

namespace kestrun {
namespace {

TEST(StripHTMLTest, TextOfTheFragment) {
  struct Case {
    const char* html;
    const char* text;
  };
  const Case cases[] = {
      {"<p>a</p><br><p>b</p>", "a b"},
      {"x &amp; y", "x & y"},
      {"a&nbsp;b", "a\xC2\xA0" "b"},
      {"a<style>p { color: red }</style>b", "ab"},
      {"a<STYLE type=\"text/css\">p {}</Style>b", "ab"},
      {"before<style>p { color: red } and the rest", "before"},
      {"<div>unclosed <b>bold", "unclosed bold"},
      {"a<!-- note -->b", "ab"},
      {"a<br/>b<BR>c", "a b c"},
      {"&#8364;5 &lt;tag&gt;", "\xE2\x82\xAC" "5 <tag>"},
      {"", ""},
      {"plain text", "plain text"},
      // Content a browser never shows as text: scripts, templates, frames' fallback.
      {"a<script>alert(1)</script>b", "ab"},
      {"a<SCRIPT type=\"text/javascript\">if (x < y) { go(); }</SCRIPT>b", "ab"},
      {"a<template><p>t</p></template>b", "ab"},
      {"a<iframe><b>fallback</b></iframe>b", "ab"},
      {"a<noembed><i>e</i></noembed><noframes><u>f</u></noframes>b", "ab"},
      {"before<script>never closed <b>x</b>", "before"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stripHTML(c.html), c.text) << c.html;
  }
}

TEST(StripHTMLTest, DeepNestingDoesNotExhaustTheStack) {
  std::string html;
  for (int i = 0; i < 100000; ++i) html += "<span>";
  html += "deep<br>er<style>p {}</style>!<script>if (a < b) run();</script>?";
  EXPECT_EQ(stripHTML(html), "deep er!?");

  // Moderate nesting and many void elements still go through the parser.
  std::string moderate;
  for (int i = 0; i < 400; ++i) moderate += "<div>";
  for (int i = 0; i < 1000; ++i) moderate += "<img src=x>";
  moderate += "a&amp;b";
  EXPECT_EQ(stripHTML(moderate), "a&b");
}

TEST(StripHTMLTest, KestrunTagsKeepTheirTagsAndLoseTheirContent) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"no tags <b>here</b>", "no tags <b>here</b>"},
      {"a<kestrun-img src=\"x\">content</kestrun-img>b", "a<kestrun-img src=\"x\"></kestrun-img>b"},
      {"<kestrun-attach id=1>x</kestrun-attach><kestrun-img>y</kestrun-img>",
       "<kestrun-attach id=1></kestrun-attach><kestrun-img></kestrun-img>"},
      // Without its closing tag the rest of the text stays.
      {"a<kestrun-img>kept text", "a<kestrun-img>kept text"},
      // Another letter case is copied through.
      {"<KESTRUN-IMG>x</KESTRUN-IMG>", "<KESTRUN-IMG>x</KESTRUN-IMG>"},
      // A tag inside an emptied stretch goes with it, and nothing is copied twice.
      {"<kestrun-img a><kestrun-img b>x</kestrun-img>y</kestrun-img>",
       "<kestrun-img a></kestrun-img>y</kestrun-img>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(removeInnerHTMLInKestrunTagsWithText(c.in), c.out) << c.in;
  }
}

TEST(StripHTMLTest, KestrunTagsOfAnyLengthAreHandled) {
  // An inline image's source can be a long data URL on one line.
  std::string source = "data:image/png;base64," + std::string(300000, 'A');
  std::string opening = "<kestrun-img src=\"" + source + "\">";
  EXPECT_EQ(removeInnerHTMLInKestrunTagsWithText("a" + opening + "content</kestrun-img>b"),
            "a" + opening + "</kestrun-img>b");
  // An opening tag that never ends is copied through.
  std::string unended = "<kestrun-attach " + std::string(300000, 'x');
  EXPECT_EQ(removeInnerHTMLInKestrunTagsWithText(unended), unended);
  // A tag does not run over a line break.
  EXPECT_EQ(removeInnerHTMLInKestrunTagsWithText("<kestrun-img\n>x</kestrun-img>"), "<kestrun-img\n>x</kestrun-img>");
}

}  // namespace
}  // namespace kestrun
