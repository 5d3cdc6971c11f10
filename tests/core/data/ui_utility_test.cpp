/*
 * Tests which e-mails of a conversation are picked to answer or forward, and the exact HTML
 * produced when a conversation or a single e-mail is printed. The tests write e-mails of item "I"
 * through one context, then create the item and commit, and read it back through a second context
 * before handing it to the code under test. Page tests compare whole strings, so a change in
 * markup, escaping or wording shows up as a mismatch. The page head and its embedded image are
 * checked once, and the other page tests cut them off first.
 */
#include "core/data/ui_utility.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/model/mail_fixture.h"
#include "hvx/base64.h"
#include "localization/localization.h"

namespace kestrun_test {
namespace {

using libkestrun::UiUtility;

constexpr int kReply = 1, kForward = 2, kNewMessage = 3, kReplyAll = 4;

// Conversations stored through the writing context and read back through the reading one, as
// the conversation view's calls see them.
class UiUtilityTest : public MailTest {
 protected:
  // The expected pages contain English words such as "From:" and "3 messages", so the locale is
  // fixed before each test. It lives on a shared instance, hence the second call in the
  // destructor, which keeps "en" from outlasting the test.
  UiUtilityTest() { Localization::instance().set_current_locale("en"); }
  ~UiUtilityTest() override { Localization::instance().set_current_locale(""); }

  // An e-mail of item "I": id, creation time, sender and the rest of its document.
  void email(const std::string& id, long long createdAt, const std::string& sender,
             const std::string& rest = "") {
    std::string people =
        sender.empty() ? "" : ", 'from': {'address': '" + sender + "', 'name': 'N " + sender + "'}";
    // A failed ASSERT here leaves this helper but not the test that called it, which runs on with
    // the e-mail missing.
    ASSERT_TRUE(applyEmail("{'_id': '" + id + "', 'acct_id': 'A', 'p_id': 'I', 'created_at': " +
                               std::to_string(createdAt) + people + (rest.empty() ? "" : ", " + rest) + "}",
                           &data_));
  }

  // Creates item "I" on the first call, so `set` has an effect on that call alone; later calls
  // just commit and fetch again. E-mails may be added before it. The commit has to come before the
  // fetch, as the reader is a separate context.
  std::shared_ptr<KSItem> stored(const std::function<void(KSItem&)>& set = {}) {
    if (!KSItem::fetch("I", &data_)) newItem("I", set);
    commit();
    return KSItem::fetch("I", &reader_);
  }

  std::vector<std::string> choice(int sendType, const std::vector<std::string>& visible,
                                  const std::unordered_set<std::string>& opened) {
    std::vector<std::string> out;
    for (const auto& e : ui_.emails_to_reply_to(stored(), "me@home.example", sendType, visible, opened)) {
      out.push_back(e->get_EMAILID());
    }
    return out;
  }

  UiUtility ui_;
};

// With B and C opened, C drops out as the user's own and B is left. A single remaining candidate
// is the answer for every send type, even a new message, which gets none when several candidates
// remain. A is visible but not opened, so it is not considered.
TEST_F(UiUtilityTest, ReplyChoiceSkipsTheUsersOwnMail) {
  email("A", 100, "ann@x.example");
  email("B", 200, "bob@x.example");
  email("C", 300, "me@home.example");
  for (int type : {kReply, kForward, kNewMessage, kReplyAll}) {
    EXPECT_EQ(choice(type, {"A", "B", "C"}, {"B", "C"}), std::vector<std::string>{"B"}) << type;
  }
  // Opened e-mails the view does not list are taken in the conversation's order.
  EXPECT_EQ(choice(kForward, {"X"}, {"B"}), std::vector<std::string>{"B"});
  // Only the user's own e-mails opened: all are kept.
  EXPECT_EQ(choice(kForward, {"A", "C"}, {"C"}), std::vector<std::string>{"C"});
}

TEST_F(UiUtilityTest, NothingOpenedAnswersTheNewestEmail) {
  // Stored out of time order; on equal times the later in the conversation's order wins.
  email("B", 300, "bob@x.example");
  email("A", 100, "ann@x.example");
  email("C", 300, "me@home.example");
  // Copied by value, because the item returned by stored() is a temporary.
  auto emails = *stored()->emails();
  ASSERT_EQ(emails.size(), 3u);
  std::string expected;
  for (const auto& e : emails) {
    // No break here: B and C share time 300, and the later one in the conversation's order must
    // overwrite the earlier. If that is C, the user's own e-mail is the expected answer.
    if (e->get_CREATEDAT() == 300) expected = e->get_EMAILID();
  }
  for (int type : {kReply, kForward, kNewMessage, kReplyAll}) {
    EXPECT_EQ(choice(type, {}, {}), std::vector<std::string>{expected}) << type;
  }
}

TEST_F(UiUtilityTest, SeveralCandidatesBySendType) {
  // One To and one Cc recipient, which together make the two that reply all looks for.
  const std::string two = "'to': [{'address': 'a@x.example'}], 'cc': [{'address': 'b@x.example'}]";
  email("P1", 100, "pat@x.example", two);
  email("Q1", 200, "quinn@x.example");
  email("P2", 300, "pat@x.example");
  email("P3", 300, "pat@x.example", two);
  email("N", 250, "", two);  // no sender: counts as sent from ""
  // This order decides which candidate is "first", since the opened ids are an unordered set. It
  // is not time order: N (250) stands after P3 (300), so {"N", "Q1"} yields Q1, then N.
  const std::vector<std::string> visible = {"P1", "Q1", "P2", "P3", "N"};

  struct Case {
    int type;
    std::unordered_set<std::string> opened;
    std::vector<std::string> chosen;
  } cases[] = {
      // One e-mail per sender, newest of each, senders in the order they first appear.
      {kReply, {"P1", "Q1", "P2"}, {"P2", "Q1"}},
      {kReply, {"N", "Q1"}, {"Q1", "N"}},
      // Equal creation times: the earlier candidate.
      {kForward, {"P2", "P3"}, {"P2"}},
      // Reply all wants two To and Cc recipients: none has them, so the first candidate.
      {kReplyAll, {"Q1", "P2"}, {"Q1"}},
      {kReplyAll, {"P1", "Q1", "P3"}, {"P3"}},
      {kNewMessage, {"P1", "Q1"}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choice(c.type, visible, c.opened), c.chosen) << c.type;
  }
  EXPECT_TRUE(ui_.emails_to_reply_to(nullptr, "me@home.example", kReply, {}, {}).empty());
}

TEST_F(UiUtilityTest, DocumentHeadAndHeaderImage) {
  const std::vector<unsigned char>& png = UiUtility::print_header_image();
  // 33 bytes are the 8-byte PNG signature plus the IHDR chunk: 4 for length, 4 for type, 13 of
  // data and 4 of CRC. The next chunk's length therefore starts at 33, its type at 37 and its data
  // at 41.
  ASSERT_GT(png.size(), 33u);
  const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0,
                                     0,    13,  'I', 'H', 'D',  'R',  0,    0,    0, 169,
                                     0,    0,   0,   171, 8,    6,    0,    0,    0};
  EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), png.begin()));
  // One IDAT chunk after the header holds every row: a filter byte and 169 RGBA pixels.
  ASSERT_EQ(std::string(png.begin() + 37, png.begin() + 41), "IDAT");
  // PNG stores chunk lengths with the high byte first.
  const uLong deflated = (uLong{png[33]} << 24) | (uLong{png[34]} << 16) | (uLong{png[35]} << 8) | png[36];
  // The rows take 171 * 677 = 115767 bytes. The spare byte lets image data that is one byte too
  // long show up as a wrong size below.
  std::vector<unsigned char> rows(171 * (1 + 169 * 4) + 1);
  // Passed in as the buffer's capacity; uncompress replaces it with the number of bytes written.
  uLongf size = rows.size();
  ASSERT_EQ(uncompress(rows.data(), &size, png.data() + 41, deflated), Z_OK);
  EXPECT_EQ(size, 171u * (1 + 169 * 4));
  // A PNG ends with an empty IEND chunk of 12 bytes, so its type sits 8 to 4 bytes before the end.
  EXPECT_EQ(std::string(png.end() - 8, png.end() - 4), "IEND");

  email("A", 100, "ann@x.example");
  const std::string page = ui_.print_conversation(stored());
  const std::string head =
      "<html lang=\"en\"><head><meta http-equiv=Content-Type content=\"text/html; charset=UTF-8\"><style "
      "type=\"text/css\">body {font-family: \"Helvetica Neue\"; font-size: 16px;} div.ksprint-container { "
      "padding: "
      "10px; } div.ksprint-threadinfo { display: inline-block; width: 100%; padding-bottom: 14px; } "
      "span.ksprint-subject {float: left; font-family: \"Helvetica Neue\"; font-weight: bold; font-size: "
      "18px;} "
      "span.ksprint-threadcount {padding-top: 4px; float: right; font-family: \"Helvetica Neue\"; font-size: "
      "14px; "
      "color:rgb(146, 146, 146);} div.ksprint-emailrow { padding: 6px 0px; border-top-style: solid; "
      "border-top-color: black; border-top-width: 3px; } div.ksprint-contactrow { padding:0px 0px 4px 0px; } "
      "span.ksprint-descriptor { font-family: \"Helvetica Neue\"; font-weight: bold; font-size: 16px; "
      "padding-right: 4px; } span.ksprint-contact { font-family: \"Helvetica Neue\"; font-size: 16px; } "
      "div.ksprint-conversation { padding: 0px 0px 25px 20px; } div.ksprint-conversation pre span { "
      "font-family: "
      "\"Helvetica Neue\"; font-size: 16px; } </style></head><body><div class =\"ksprint-container\">";
  // Checks the expected literal itself, so a slip in its many pieces is told apart from a change
  // in the page.
  EXPECT_EQ(head.size(), 1079u);
  EXPECT_EQ(page.substr(0, head.size()), head);
  const std::string image = "<img src=\"data:image/png;base64," +
                            hvx_base64_encode(std::string(png.begin(), png.end())) +
                            "\" width=\"84\" style=\"display: block; padding: 10px\"/>";
  EXPECT_EQ(page.substr(head.size(), image.size()), image);
  EXPECT_EQ(page.substr(page.size() - 20), "</div></body></html>");
}

// The part of a page after the head and image.
std::string content(const std::string& page) {
  // If the marker is missing, find gives npos and substr throws, which fails the test.
  return page.substr(page.find("<div class=\"ksprint-threadinfo\">"));
}

TEST_F(UiUtilityTest, ConversationPage) {
  email(
      "A", 100, "ann@x.example",
      "'subject': 'x', 'conversation': 'if a < b && c', 'is_html': false, 'to': [{'address': 'b@x.example', "
      "'name': 'Bob'}, {'address': 'c@x.example', 'name': 'Cy <C>'}]");
  email("B", 200, "bob@x.example", "'conversation': '<p>Hi</p>', 'bcc': [{'address': 'd@x.example'}]");
  auto item = stored([](KSItem& i) { i.setSubject("<script>alert(1)</script> & more"); });
  // Two e-mails are stored but the heading says 3, so the number comes from the item's thread
  // count and not from counting rows.
  item->setThreadCount(3);
  const std::string expected =
      "<div class=\"ksprint-threadinfo\"><span "
      "class=\"ksprint-subject\">&lt;script&gt;alert(1)&lt;/script&gt; "
      "&amp; more</span><span class=\"ksprint-threadcount\">3 messages</span></div>";
  const std::string page = content(ui_.print_conversation(item));
  ASSERT_EQ(page.substr(0, expected.size()), expected);

  // This body is marked as not HTML, so it is escaped and wrapped in pre and span. The name "Cy
  // <C>" is escaped too, and the e-mail's own subject 'x' appears nowhere.
  std::string rowA =
      "<div class=\"ksprint-emailrow\"><div class=\"ksprint-contactrow\"><span "
      "class=\"ksprint-descriptor\">From:"
      "</span><span class=\"ksprint-contact\">N ann@x.example &lt;ann@x.example&gt;</span></div>"
      "<div class=\"ksprint-contactrow\"><span class=\"ksprint-descriptor\">To:</span><span "
      "class=\"ksprint-contact\">Bob &lt;b@x.example&gt;, Cy &lt;C&gt; &lt;c@x.example&gt;</span></div>"
      "<div class=\"ksprint-conversation\"><pre><span>if a &lt; b &amp;&amp; c</span></pre></div></div>";
  // The HTML body goes in unescaped, and a recipient without a name is shown with the address in
  // its place.
  std::string rowB =
      "<div class=\"ksprint-emailrow\"><div class=\"ksprint-contactrow\"><span "
      "class=\"ksprint-descriptor\">From:"
      "</span><span class=\"ksprint-contact\">N bob@x.example &lt;bob@x.example&gt;</span></div>"
      "<div class=\"ksprint-contactrow\"><span class=\"ksprint-descriptor\">Bcc:</span><span "
      "class=\"ksprint-contact\">d@x.example &lt;d@x.example&gt;</span></div>"
      "<div class=\"ksprint-conversation\"><p>Hi</p></div></div>";
  // The rows follow the conversation's order of e-mails.
  std::string rows;
  for (const auto& e : *item->emails()) rows += e->get_EMAILID() == "A" ? rowA : rowB;
  EXPECT_EQ(page, expected + rows + "</div></body></html>");

  // A count of 1 is not shown.
  item->setThreadCount(1);
  EXPECT_EQ(content(ui_.print_conversation(item)).find("ksprint-threadcount"), std::string::npos);
}

TEST_F(UiUtilityTest, EmailPageShowsThePlainFullBody) {
  email("A", 100, "", "'conversation': 'short', 'full_body': true, 'is_html': false");
  auto item = stored([](KSItem& i) { i.setSubject("Plans"); });
  auto mail = KSEmail::fetch("A", &reader_);
  ASSERT_TRUE(mail);
  ASSERT_TRUE(mail->get_HASFULLBODY());
  // The full text is set on the fetched object without a commit, and the page must show it instead
  // of 'short'.
  mail->set_FULLBODY("the <whole> text");
  mail->set_FULLBODYISHTML(false);
  // Unlike the conversation page, the page of a single e-mail shows no count even above 1. With no
  // sender stored, the From row is left out as well.
  item->setThreadCount(5);
  EXPECT_EQ(
      content(ui_.print_email(mail)),
      "<div class=\"ksprint-threadinfo\"><span class=\"ksprint-subject\">Plans</span></div>"
      "<div class=\"ksprint-emailrow\"><div class=\"ksprint-conversation\"><pre><span>the &lt;whole&gt; "
      "text</span></pre></div></div></div></body></html>");
}

}  // namespace
}  // namespace kestrun_test
