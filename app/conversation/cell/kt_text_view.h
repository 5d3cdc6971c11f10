// The text view of the conversation: the base of the plain-text body view (email_body_text_view.h)
// and of the conversation's text labels. It shows an e-mail's plain text styled by the stylings the
// server sent with it (ks_styled_link.h), finds the web and mail links the server did not mark, and
// keeps every link it made as a KSStyledLink, server-given first, then found.
//
// Filling: parseLinkStylesAndDecorateText reads the e-mail's text (its full body or its new part)
// and its stylings. The whole text gets the body font, the darkest grey and the body paragraph
// style; then each styling, in the server's order, styles its range (a later one wins where two
// overlap): web and e-mail links blue and underlined with their target as link, bold and italic
// by font, underline, and indented ranges with a paragraph indent of their percentage of the
// reference width (at most 500 points). Ranges count UTF-16 code units; an "index" past the text
// styles nothing, a "length" past its end is cut there, negative values count as 0, and an edge
// inside a surrogate pair moves to the pair's start. Links then found in the text (link_detector.h)
// are added where no web or e-mail link already stands. An e-mail without stylings (none, empty or
// not JSON) shows its text in the body attributes with the links found marked (not kept in
// `links`), and the view is made not editable; stylings with an empty text leave the view as it
// was. `links` is never emptied, so a view is filled once.
//
// Sizing: with a preferred width above 0, the intrinsic size is that of the text laid out at that
// width; otherwise at the view's own width; none when the width is 0. The text starts at the
// view's top left corner (no inset) and no background is drawn.
//
// Events: with deferMouseDown a mouse-down goes to the next responder (a label that lets clicks
// through to its cell); keys always go to the superview.
//
// Views are made with std::make_shared. Threads: main thread only.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "app/bridge/conversation_values.h"
#include "app/conversation/cell/ks_styled_link.h"
#include "app/controls/link_detector.h"
#include "jsonette/json.h"
#include "ui/kit/text_view.h"

namespace kestrun {

class KTTextView : public kui::TextView {
 public:
  // The widest reference width an indentation is measured against.
  static constexpr double kMaxIndentReferenceWidth = 500;

  KTTextView() : KTTextView(kui::Rect()) {}
  explicit KTTextView(const kui::Rect& frame);

  // Fills the view from the e-mail, as the header says: its fullBody when `useFullBody`, else its
  // emailConversation; indentations are measured against `width`. Returns the view.
  KTTextView& parseLinkStylesAndDecorateText(const Email& email, double width, bool useFullBody);

  // Whether a web or e-mail link in `links` shares a code unit with the range.
  bool rangeOverlapsWithCurrentLinkRanges(kui::TextRange range) const;
  // Makes `link` the link found at `result`: a web link, or an e-mail link (type 6, emailLinkData
  // {"mailto": the URL}) for a "mailto:" URL. False, with only the range set, where a web or
  // e-mail link already stands: the server's links win.
  bool populateLink(KSStyledLink& link, const DetectedLink& result) const;
  // The mailto link of an e-mail link's data: "email" as recipient, "subject" and "body"; a value
  // that is not text counts as absent.
  static std::string mailtoFromEmailLink(const jsonette::Json& emailLinkData);

  const std::vector<KSStyledLink>& links() const { return links_; }

  bool deferMouseDown() const { return deferMouseDown_; }
  void setDeferMouseDown(bool defer) { deferMouseDown_ = defer; }
  double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
  void setPreferredMaxLayoutWidth(double width);

  kui::Size intrinsicContentSize() const override;
  void mouseDown(const kui::Event& event) override;
  bool keyDown(const kui::Event& event) override;

 private:
  // Shows `text` styled by `stylings` (the styled path).
  void decorateText(const std::string& text, const jsonette::Json::array& stylings, double width);
  // Shows `text` in the body attributes with the links found marked (the path without stylings).
  void decoratePlainText(const std::string& text);
  void addLink(KSStyledLink link);

  std::vector<KSStyledLink> links_;
  // The code units that web and e-mail links of `links_` cover, as disjoint ranges: start -> end.
  std::map<size_t, size_t> linkCoverage_;
  bool deferMouseDown_ = false;
  double preferredMaxLayoutWidth_ = 0;
};

}  // namespace kestrun
