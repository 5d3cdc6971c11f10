// Mailto links parsed into templates and templates built into links, and the two agreeing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/compose/email_template.h"

namespace kestrun_test {
namespace {

using kestrun::EmailTemplate;
using Text = std::optional<std::string>;

EmailTemplate makeTemplate(Text to, Text cc, Text bcc, Text subject, Text body) {
  EmailTemplate result;
  result.setTo(std::move(to));
  result.setCc(std::move(cc));
  result.setBcc(std::move(bcc));
  result.setSubject(std::move(subject));
  result.setBody(std::move(body));
  return result;
}

void expectFields(const EmailTemplate& t, const EmailTemplate& expected) {
  EXPECT_EQ(t.to(), expected.to());
  EXPECT_EQ(t.cc(), expected.cc());
  EXPECT_EQ(t.bcc(), expected.bcc());
  EXPECT_EQ(t.subject(), expected.subject());
  EXPECT_EQ(t.body(), expected.body());
}

TEST(EmailTemplateTest, MailtoLinksFillTheirFields) {
  const std::nullopt_t none = std::nullopt;
  struct Case {
    const char* url;
    EmailTemplate expected;
  };
  for (const Case& c : std::vector<Case>{
           {"mailto:anna@example.com", makeTemplate("anna@example.com", none, none, none, none)},
           // The address part is taken as it stands, escapes and all.
           {"mailto:a%20b@x.org", makeTemplate("a%20b@x.org", none, none, none, none)},
           // Keys in any letter case; values decoded.
           {"mailto:a@x.org?subject=Hi%20there&CC=c@x.org", makeTemplate("a@x.org", "c@x.org", none, "Hi there", none)},
           // A "to" parameter joins the address part after a comma, also an empty one.
           {"mailto:a@x.org?to=b@y.org", makeTemplate("a@x.org,b@y.org", none, none, none, none)},
           {"mailto:?to=b@y.org", makeTemplate(",b@y.org", none, none, none, none)},
           {"mailto:a@x.org,%20b@x.org?to=c@x.org&cc=d@x.org&bcc=e@x.org,f@x.org&subject=Hi%20you&body=L1%0AL2",
            makeTemplate("a@x.org,%20b@x.org,c@x.org", "d@x.org", "e@x.org,f@x.org", "Hi you", "L1\nL2")},
           // Keys outside the five change nothing.
           {"mailto:a@x.org?in-reply-to=%3Cid%40x.org%3E", makeTemplate("a@x.org", none, none, none, none)},
           {"mailto:", makeTemplate(none, none, none, none, none)},
           {"mailto:?subject=Only", makeTemplate(none, none, none, "Only", none)},
           // A key without "=" has the empty value; a later key replaces an earlier one.
           {"mailto:?subject&body=", makeTemplate(none, none, none, "", "")},
           {"mailto:?subject=One&subject=Two&body=caf%C3%A9", makeTemplate(none, none, none, "Two", "café")},
           // A value that cannot be decoded leaves its field unset.
           {"mailto:a@x.org?subject=%zz&body=%C3", makeTemplate("a@x.org", none, none, none, none)},
       }) {
    SCOPED_TRACE(c.url);
    const std::optional<EmailTemplate> parsed = EmailTemplate::fromURLString(c.url);
    ASSERT_TRUE(parsed);
    expectFields(*parsed, c.expected);
  }
}

TEST(EmailTemplateTest, OnlyTheExactMailtoSchemeParses) {
  for (const char* url : {"MAILTO:anna@example.com", "Mailto:anna@example.com", "https://example.com/?to=a@x.org",
                          "anna@example.com", "", "mail:anna@example.com", " mailto:anna@example.com"}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(EmailTemplate::fromURLString(url));
  }
}

TEST(EmailTemplateTest, TemplatesBuildTheirLinks) {
  const std::nullopt_t none = std::nullopt;
  struct Case {
    EmailTemplate from;
    const char* link;
  };
  for (const Case& c : std::vector<Case>{
           {makeTemplate(none, none, none, none, none), "mailto:"},
           {makeTemplate("anna@example.com", none, none, none, none), "mailto:anna@example.com"},
           {makeTemplate("", none, none, none, none), "mailto:"},
           // The address part keeps what may stand in a URL and escapes the rest.
           {makeTemplate("a@x.org,b@y.org", none, none, none, none), "mailto:a@x.org,b@y.org"},
           {makeTemplate("Anna Öst <a@x.org>", none, none, none, none), "mailto:Anna%20%C3%96st%20%3Ca@x.org%3E"},
           // An empty field adds no parameter, yet a field that is there opens the query.
           {makeTemplate(none, none, none, "", none), "mailto:?"},
           {makeTemplate("a@x.org", "", none, "S", ""), "mailto:a@x.org?subject=S"},
           {makeTemplate(none, none, none, "Hello World", "Hi"), "mailto:?subject=Hello%20World&body=Hi"},
           {makeTemplate("a@x.org", "c@x.org", "d@x.org", "S", "B"), "mailto:a@x.org?cc=c@x.org&bcc=d@x.org&subject=S&body=B"},
           {makeTemplate(none, none, none, "a&b=c?d#e+f%g", none), "mailto:?subject=a%26b%3Dc%3Fd%23e%2Bf%25g"},
       }) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(c.from.generateMailtoLink(), c.link);
  }
}

TEST(EmailTemplateTest, AParameterJoinsAfterTheQuestionMarkOrAnAmpersand) {
  struct Case {
    const char* link;
    Text value;
    const char* expected;
  };
  for (const Case& c : std::vector<Case>{{"mailto:?", "x y", "mailto:?subject=x%20y"},
                                         {"mailto:?cc=a@x.org", "x", "mailto:?cc=a@x.org&subject=x"},
                                         {"mailto:?", "", "mailto:?"},
                                         {"mailto:?", std::nullopt, "mailto:?"}}) {
    SCOPED_TRACE(c.expected);
    std::string link = c.link;
    EmailTemplate::appendToMailtoStr(link, "subject", c.value);
    EXPECT_EQ(link, c.expected);
  }
}

TEST(EmailTemplateTest, BuiltLinksParseBackIntoTheirTemplates) {
  const std::nullopt_t none = std::nullopt;
  for (const EmailTemplate& from : std::vector<EmailTemplate>{
           makeTemplate("a@x.org", none, none, "Fish & chips", "a=b&c=d"),
           makeTemplate("a@x.org,b@y.org", "c@z.org,d@z.org", "e@z.org", "Why? Because.", "50% off #1 deal + more"),
           makeTemplate(none, none, none, "%41%zz%", "Literal %20 and +plus+"),
           makeTemplate(none, "c@z.org", none, "Grüße, Ünal — 日本語 😀", "Line 1\r\nLine 2\n\ttabbed"),
           makeTemplate("a@x.org", none, none, "?&=#", "mailto:b@y.org?subject=inner"),
           makeTemplate(none, none, none, "  spaces  ", none),
       }) {
    const std::string link = from.generateMailtoLink();
    SCOPED_TRACE(link);
    const std::optional<EmailTemplate> parsed = EmailTemplate::fromURLString(link);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, from);
  }
}

// A recipient text cannot add fields to the link built from it: "?" and "#" stay inside the address.
TEST(EmailTemplateTest, ARecipientCannotAddFields) {
  const std::string link =
      makeTemplate("a@x.org?bcc=c@evil.org#x", std::nullopt, std::nullopt, std::nullopt, std::nullopt)
          .generateMailtoLink();
  EXPECT_EQ(link, "mailto:a@x.org%3Fbcc=c@evil.org%23x");
  const std::optional<EmailTemplate> parsed = EmailTemplate::fromURLString(link);
  ASSERT_TRUE(parsed);
  EXPECT_FALSE(parsed->bcc());
}

}  // namespace
}  // namespace kestrun_test
