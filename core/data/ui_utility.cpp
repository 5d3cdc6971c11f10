/*
 * Answers two separate questions about a conversation: which of its e-mails an answer goes to, and
 * how it looks as a printed page. The first narrows a candidate list step by step, then lets
 * choose_latest_email pick from what is left according to the send type. The second joins string
 * constants: print_header opens the page, email_row adds a block for an e-mail through contact_row
 * and append_body_html, and the printing method closes the page. Opening and closing tags are
 * separate constants, so a change to one side must be matched on the other.
 */
#include "core/data/ui_utility.h"

#include <algorithm>

#include "core/foundation/ks_string.h"
#include "core/locales/texts.h"
#include "hvx/base64.h"
#include "localization/localization.h"

namespace libkestrun {

namespace {

// Ends with the html, body and container elements still open; kPageEnd closes those three. The
// class names styled here are repeated in the constants below.
const char kDocumentHead[] =
    "<html lang=\"en\"><head><meta http-equiv=Content-Type content=\"text/html; charset=UTF-8\">"
    "<style type=\"text/css\">"
    "body {font-family: \"Helvetica Neue\"; font-size: 16px;} "
    "div.ksprint-container { padding: 10px; } "
    "div.ksprint-threadinfo { display: inline-block; width: 100%; padding-bottom: 14px; } "
    "span.ksprint-subject {float: left; font-family: \"Helvetica Neue\"; font-weight: bold; font-size: "
    "18px;} "
    "span.ksprint-threadcount {padding-top: 4px; float: right; font-family: \"Helvetica Neue\"; font-size: "
    "14px; color:rgb(146, 146, 146);} "
    "div.ksprint-emailrow { padding: 6px 0px; border-top-style: solid; border-top-color: black; "
    "border-top-width: 3px; } "
    "div.ksprint-contactrow { padding:0px 0px 4px 0px; } "
    "span.ksprint-descriptor { font-family: \"Helvetica Neue\"; font-weight: bold; font-size: 16px; "
    "padding-right: 4px; } "
    "span.ksprint-contact { font-family: \"Helvetica Neue\"; font-size: 16px; } "
    "div.ksprint-conversation { padding: 0px 0px 25px 20px; } "
    "div.ksprint-conversation pre span { font-family: \"Helvetica Neue\"; font-size: 16px; } "
    "</style></head><body><div class =\"ksprint-container\">";

const char kImageStart[] = "<img src=\"";
const char kImageDataPrefix[] = "data:image/png;base64,";
// The image is drawn at twice its printed size. Its printed width is written into the page: a
// page printed from a view that runs no script would never halve it on load.
const char kImageWidthStart[] = "\" width=\"";
const char kImageEnd[] = "\" style=\"display: block; padding: 10px\"/>";
const char kThreadInfoStart[] = "<div class=\"ksprint-threadinfo\">";
const char kSubjectStart[] = "<span class=\"ksprint-subject\">";
const char kCountStart[] = "<span class=\"ksprint-threadcount\">";
const char kCountEnd[] = " messages</span>";
const char kEmailRowStart[] = "<div class=\"ksprint-emailrow\">";
const char kContactRowStart[] = "<div class=\"ksprint-contactrow\">";
const char kLabelStart[] = "<span class=\"ksprint-descriptor\">";
const char kContactListStart[] = "<span class=\"ksprint-contact\">";
const char kBodyStart[] = "<div class=\"ksprint-conversation\">";
const char kPlainTextStart[] = "<pre><span>";
const char kPlainTextEnd[] = "</span></pre>";
const char kSpanEnd[] = "</span>";
const char kDivisionEnd[] = "</div>";
const char kPageEnd[] = "</div></body></html>";

// The sender's address; "" for an e-mail without a sender.
std::string sender_address(KSEmail& email) {
  auto contact = email.from();
  return contact ? contact->emailAddress() : std::string();
}

// A null To or Cc list counts as zero, Bcc is left out, and a contact in both lists counts twice.
int recipient_count(KSEmail& email) {
  auto to = email.to();
  auto cc = email.cc();
  return static_cast<int>((to ? to->size() : 0) + (cc ? cc->size() : 0));
}

// Appends a plain-text body as preformatted text, HTML as it is.
void append_body_html(std::string& out, const std::string& text, bool isHtml) {
  if (isHtml) {
    out += text;
    return;
  }
  // The pre element keeps the text's line breaks, and the span inside it is what the style sheet's
  // last rule selects to set the font. Escaping keeps a less-than sign in the text from starting a
  // tag.
  out += kPlainTextStart;
  out += KSString::escape_xml(text);
  out += kPlainTextEnd;
}

}  // namespace

std::vector<std::shared_ptr<KSEmail>> UiUtility::emails_to_reply_to(
    const std::shared_ptr<KSItem>& item, const std::string& accountAddress, int sendType,
    const std::vector<std::string>& visibleIDs, const std::unordered_set<std::string>& openedIDs) const {
  Emails result;
  if (!item) return result;
  const Emails& emails = *item->emails();

  Emails candidates;
  // Walking the visible IDs rather than the item puts the candidates in view order, which later
  // decides the order of reply targets and which candidate is the fallback. An opened ID that the
  // item lacks is skipped.
  for (const std::string& id : visibleIDs) {
    if (openedIDs.count(id) == 0) continue;
    auto it =
        std::find_if(emails.begin(), emails.end(), [&](const auto& e) { return e->get_EMAILID() == id; });
    if (it != emails.end()) candidates.push_back(*it);
  }
  if (candidates.empty()) {
    for (const auto& email : emails) {
      if (openedIDs.count(email->get_EMAILID()) != 0) candidates.push_back(email);
    }
  }
  if (candidates.empty() && !emails.empty()) {
    // The store returns a conversation's e-mails in no set order, so the newest is found by time.
    std::shared_ptr<KSEmail> newest;
    for (const auto& email : emails) {
      // On equal times the later e-mail wins: times 5, 9, 9 give the third, where
      // choose_latest_email would keep the second.
      if (!newest || email->get_CREATEDAT() >= newest->get_CREATEDAT()) newest = email;
    }
    candidates.push_back(newest);
  }
  // The account's own e-mails drop out only if something remains. When all candidates are its own
  // the list stays whole, so a follow-up to one's own message still has a target.
  if (candidates.size() >= 2) {
    Emails others;
    for (const auto& email : candidates) {
      if (sender_address(*email) != accountAddress) others.push_back(email);
    }
    if (!others.empty()) candidates = std::move(others);
  }
  if (candidates.size() == 1) return candidates;

  // Reached with two or more candidates, or with none when the item has no e-mails. With none,
  // reply loops over nothing and the other choices get null, so the result stays empty.
  switch (static_cast<EmailSendType>(sendType)) {
    case EmailSendType::Reply: {
      std::unordered_set<std::string> seen;
      for (const auto& email : candidates) {
        const std::string sender = sender_address(*email);
        // A sender is handled at its first appearance, so the targets follow candidate order.
        // Senders A, B, A with times 1, 2, 3 give the e-mail of time 3, then that of time 2.
        if (!seen.insert(sender).second) continue;
        result.push_back(choose_latest_email(candidates, 0, &sender));
      }
      break;
    }
    case EmailSendType::Forward:
      if (auto email = choose_latest_email(candidates, 0, nullptr)) result.push_back(email);
      break;
    case EmailSendType::ReplyAll:
      // With times 4, 7, 9 and recipient counts 1, 3, 1 this picks time 7; with counts 1, 1, 1
      // none qualifies and the first candidate, time 4, is taken.
      if (auto email = choose_latest_email(candidates, 2, nullptr)) result.push_back(email);
      break;
    default:
      break;
  }
  return result;
}

std::shared_ptr<KSEmail> UiUtility::choose_latest_email(const Emails& candidates, int minRecipients,
                                                        const std::string* sender) {
  if (candidates.empty()) return nullptr;
  if (candidates.size() == 1) return candidates.front();
  std::shared_ptr<KSEmail> best;
  for (const auto& email : candidates) {
    if (recipient_count(*email) < minRecipients) continue;
    // The best so far has passed all the tests, so comparing times before senders cannot lose a
    // match.
    if (best && email->get_CREATEDAT() <= best->get_CREATEDAT()) continue;
    if (sender && sender_address(*email) != *sender) continue;
    best = email;
  }
  return best ? best : candidates.front();
}

std::string UiUtility::print_conversation(const std::shared_ptr<KSItem>& item) const {
  if (!item) return "";
  std::string page = print_header(item->threadSubject(), item->threadCount());
  for (const auto& email : *item->emails()) page += email_row(email, false);
  return page + kPageEnd;
}

std::string UiUtility::print_email(const std::shared_ptr<KSEmail>& email) const {
  if (!email) return "";
  auto item = email->parentItem();
  // Passing 1 keeps the message count off the page, even when the e-mail belongs to a longer
  // conversation.
  std::string page = print_header(item ? item->threadSubject() : email->emailSubject(), 1);
  return page + email_row(email, true) + kPageEnd;
}

std::string UiUtility::print_header(const std::string& subject, int count) {
  const std::vector<unsigned char>& image = print_header_image();
  std::string header = kDocumentHead;
  header += kImageStart;
  header += kImageDataPrefix;
  header += hvx_base64_encode(std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
  // Integer division turns 169 into a width of 84. No height is written, so the browser derives it
  // from the image's proportions.
  header += kImageWidthStart + std::to_string(kPrintHeaderImageWidth / 2) + kImageEnd;
  header += kThreadInfoStart;
  // A received subject is text: "<script>" in it must not become markup of the page.
  header += kSubjectStart + KSString::escape_xml(subject) + kSpanEnd;
  if (count > 1) header += kCountStart + std::to_string(count) + kCountEnd;
  return header + kDivisionEnd;
}

std::string UiUtility::contact_row(const std::string& label,
                                   const std::vector<std::shared_ptr<KSContact>>& contacts) {
  std::string list;
  for (const auto& contact : contacts) {
    if (!list.empty()) list += ", ";
    list += KSString::escape_xml(contact->nameWithAddress());
  }
  return std::string(kContactRowStart) + kLabelStart + label + kSpanEnd + kContactListStart + list +
         kSpanEnd + kDivisionEnd;
}

std::string UiUtility::email_row(const std::shared_ptr<KSEmail>& email, bool fullBody) {
  std::string row = kEmailRowStart;
  if (auto sender = email->from()) {
    row += contact_row(LOCALIZED_STRING(text::kFromLabel, "specifies the sender of the email"), {sender});
  }
  struct Recipients {
    KSEmail::Contacts contacts;
    const char* label;
    const char* comment;
  } const recipients[] = {
      {email->to(), text::kToLabel, "specifies who the email is sent to"},
      {email->cc(), text::kCcLabel, "specifies any CC'ed recipients of the email"},
      {email->bcc(), text::kBccLabel, "specifies any BCC'ed recipients of the email"},
  };
  for (const auto& r : recipients) {
    // Null and empty lists are both skipped, so no label is printed without contacts.
    if (r.contacts && !r.contacts->empty())
      row += contact_row(LOCALIZED_STRING(r.label, r.comment), *r.contacts);
  }
  // A body may be tens of megabytes: it is appended to the row, not copied on the way.
  const bool full = fullBody && email->get_HASFULLBODY() && !email->get_FULLBODY().empty();
  row += kBodyStart;
  // Each text goes with its own HTML flag; mixing them up would show markup as text or let plain
  // text through as markup.
  if (full) {
    append_body_html(row, email->get_FULLBODY(), email->get_FULLBODYISHTML());
  } else {
    append_body_html(row, email->emailConversation(), email->get_CONVERSATIONISHTML());
  }
  row += kDivisionEnd;
  row += kDivisionEnd;
  return row;
}

}  // namespace libkestrun
