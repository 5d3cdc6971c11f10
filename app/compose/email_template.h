// The fields of a "mailto:" link, and the link built from fields.
//
// A template carries recipients, copies, blind copies, a subject and a body. The shell parses every
// mailto URL that reaches the application into a template and opens a compose window filled from
// it; the plain-text body view goes the other way and builds a link from fields. Each field is
// unset (nullopt) until given, which differs from the empty text: an empty subject still makes
// a link with a query.
//
// Parsing and building agree: a link built from a template parses back into the same template,
// provided `to` holds only characters that may stand in a URL, as addresses do (the address part
// of a link is taken as it stands, not unescaped).
//
// A plain value; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrun {

class EmailTemplate {
 public:
  // An empty template, every field unset.
  EmailTemplate() = default;

  // The template of a mailto link, or nullopt when the text is not one: the scheme before the
  // first ":" must be exactly "mailto". The address part (between the ":" and the first "?") is
  // taken as it stands; the query's "to", "cc", "bcc", "subject" and "body" keys (in any letter
  // case) are percent-decoded, a later key replacing an earlier one; other keys are ignored.
  // "to" in the query is appended to the address part after a comma ("a@x,b@y"; ",b@y" when
  // the address part is empty).
  static std::optional<EmailTemplate> fromURLString(std::string_view urlString);

  // "mailto:", then `to` when it is set and not empty, with what may not stand in a URL escaped
  // ("@" and "," stay); then, unless cc, bcc, subject and body are all unset, "?" and "key=value"
  // pairs joined by "&" for each of them that is set and not empty, in that order. An empty
  // subject alone thus gives a link ending in "?".
  std::string generateMailtoLink() const;

  // Appends "key=value" to a link under construction: after "&" unless the link ends in "?".
  // Nothing when the value is unset or empty. Key and value are escaped like `to` and, besides,
  // "&", "=", "#", "%", "+" and "?", so that a value holding them parses back whole.
  static void appendToMailtoStr(std::string& mailtoStr, std::string_view key,
                                const std::optional<std::string>& value);

  const std::optional<std::string>& to() const { return to_; }
  const std::optional<std::string>& cc() const { return cc_; }
  const std::optional<std::string>& bcc() const { return bcc_; }
  const std::optional<std::string>& subject() const { return subject_; }
  const std::optional<std::string>& body() const { return body_; }

  void setTo(std::optional<std::string> to) { to_ = std::move(to); }
  void setCc(std::optional<std::string> cc) { cc_ = std::move(cc); }
  void setBcc(std::optional<std::string> bcc) { bcc_ = std::move(bcc); }
  void setSubject(std::optional<std::string> subject) { subject_ = std::move(subject); }
  void setBody(std::optional<std::string> body) { body_ = std::move(body); }

  bool operator==(const EmailTemplate&) const = default;

 private:
  std::optional<std::string> to_;   // several addresses are separated by commas
  std::optional<std::string> cc_;
  std::optional<std::string> bcc_;
  std::optional<std::string> subject_;
  std::optional<std::string> body_;
};

}  // namespace kestrun
