#include "app/conversation/cell/kt_text_view.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <set>
#include <utility>

#include "app/compose/email_template.h"
#include "app/controls/palette.h"
#include "app/controls/string_helpers.h"
#include "app/controls/typography.h"
#include "ui/kit/constraint.h"
#include "ui/kit/text_measurer.h"

namespace kestrun {

namespace {

using jsonette::Json;

// One styling's change over a range of bytes of the text: what it sets. A body carries tens of
// thousands of them, so they are kept small rather than as whole attribute sets.
struct Change {
  kui::TextRange bytes;
  const kui::Font* font = nullptr;  // bold or italic
  bool link = false;                // blue and underlined
  bool underline = false;
  std::optional<std::string> target;  // the link attribute
  std::optional<double> indent;       // of both the first and the other lines

  bool setsAnything() const { return font || link || underline || target || indent; }
};

// A link's change: blue and underlined, with the target as link attribute when there is one.
Change linkChange(kui::TextRange bytes, std::optional<std::string> target) {
  Change change;
  change.bytes = bytes;
  change.link = true;
  change.target = std::move(target);
  return change;
}

// The attributes a change may set, each decided on its own: where changes overlap, the last one
// that sets an attribute gives it.
enum Attribute : size_t { kFont, kColor, kParagraph, kLink, kUnderline, kAttributeCount };

bool sets(const Change& change, Attribute attribute) {
  switch (attribute) {
    case kFont:
      return change.font != nullptr;
    case kColor:
      return change.link;
    case kParagraph:
      return change.indent.has_value();
    case kLink:
      return change.target.has_value();
    case kUnderline:
      return change.link || change.underline;
    case kAttributeCount:
      break;
  }
  return false;
}

void take(kui::TextAttributes& into, const Change& change, Attribute attribute) {
  switch (attribute) {
    case kFont:
      into.font = *change.font;
      break;
    case kColor:
      into.foregroundColor = PellavineColor::systemBlueColor();
      break;
    case kParagraph: {
      // A style of its own: the body's line spacing goes with it.
      kui::ParagraphStyle indented;
      indented.firstLineHeadIndent = indented.headIndent = *change.indent;
      into.paragraphStyle = indented;
      break;
    }
    case kLink:
      into.link = change.target;
      break;
    case kUnderline:
      into.underlineStyle = 1;
      break;
    case kAttributeCount:
      break;
  }
}

// The text in `base` with the changes applied in order, as applying each over its range would
// leave it. A body of a megabyte carries thousands of changes: one sweep over their edges, with
// the changes in force kept per attribute, builds the runs in O(n log n) where applying them one
// by one to the text would cost the number of runs each time.
kui::AttributedText styledText(const std::string& text, const kui::TextAttributes& base,
                               const std::vector<Change>& changes) {
  // Each change's start and end; at one place the ends come first, so that a change ending where
  // another starts is out of force for the characters that follow.
  struct Edge {
    size_t at;
    bool starts;
    uint32_t change;
  };
  std::vector<Edge> edges;
  edges.reserve(2 * changes.size());
  for (uint32_t i = 0; i < changes.size(); ++i) {
    const kui::TextRange& bytes = changes[i].bytes;
    if (bytes.length == 0) continue;
    edges.push_back({bytes.location, true, i});
    edges.push_back({bytes.end(), false, i});
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
    return a.at != b.at ? a.at < b.at : (a.starts != b.starts ? !a.starts : a.change < b.change);
  });

  std::array<std::set<uint32_t>, kAttributeCount> inForce;
  std::vector<kui::TextRun> runs;
  runs.reserve(edges.size() + 1);
  size_t at = 0;
  size_t next = 0;
  while (at < text.size()) {
    for (; next < edges.size() && edges[next].at == at; ++next) {
      const Edge& edge = edges[next];
      for (size_t a = 0; a < kAttributeCount; ++a) {
        if (!sets(changes[edge.change], static_cast<Attribute>(a))) continue;
        if (edge.starts) {
          inForce[a].insert(edge.change);
        } else {
          inForce[a].erase(edge.change);
        }
      }
    }
    size_t end = next < edges.size() ? std::min(edges[next].at, text.size()) : text.size();
    kui::TextAttributes attributes = base;
    for (size_t a = 0; a < kAttributeCount; ++a) {
      if (!inForce[a].empty()) take(attributes, changes[*inForce[a].rbegin()], static_cast<Attribute>(a));
    }
    runs.push_back({{at, end - at}, std::move(attributes)});
    at = end;
  }
  return kui::AttributedText::withRuns(text, std::move(runs));
}

// A count of code units from the server: 0 when missing, not a number or negative.
size_t unitCount(const Json& value) {
  if (!value.is_number()) return 0;
  return static_cast<size_t>(std::max<int64_t>(0, value.int64_value()));
}

// The URL written as `text`: text with a space or a control character in it is none.
std::optional<std::string> urlFromString(const std::string& text) {
  if (text.empty()) return std::nullopt;
  for (unsigned char c : text) {
    if (c <= ' ' || c == 0x7F) return std::nullopt;
  }
  return text;
}

// Whether a character of four bytes (two UTF-16 code units) starts at the byte.
bool startsPair(const std::string& text, size_t byte) {
  return byte < text.size() && (static_cast<unsigned char>(text[byte]) & 0xF8) == 0xF0;
}

std::optional<std::string> textOf(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.string_value();
}

}  // namespace

KTTextView::KTTextView(const kui::Rect& frame) : kui::TextView(frame) {
  setTextContainerInset({0, 0});
  setDrawsBackground(false);
  links_.reserve(1);
}

void KTTextView::setPreferredMaxLayoutWidth(double width) {
  preferredMaxLayoutWidth_ = width;
  invalidateIntrinsicContentSize();
}

KTTextView& KTTextView::parseLinkStylesAndDecorateText(const Email& email, double width, bool useFullBody) {
  // Stored bodies are not always valid UTF-8. A stray byte counts as one character in the server's
  // ranges as in the text layer, so it is made U+FFFD up front: the ranges stay where they were and
  // every styled edge falls on a character.
  std::string text = kui::withValidUtf8(useFullBody ? email.fullBody() : email.emailConversation());
  std::shared_ptr<const Json::array> stylings = email.parsedServerStylings();
  if (stylings == nullptr || stylings->empty()) {
    decoratePlainText(text);
  } else {
    decorateText(text, *stylings, width);
  }
  return *this;
}

void KTTextView::decorateText(const std::string& text, const Json::array& stylings, double width) {
  if (text.empty()) return;
  const kui::Utf16Map map(text);
  const size_t units = map.utf16Length();
  const double referenceWidth = std::min(width, kMaxIndentReferenceWidth);

  const std::vector<DetectedLink> found = detectLinks(text);
  std::vector<Change> changes;
  changes.reserve(stylings.size() + found.size());
  links_.reserve(links_.size() + stylings.size() + found.size());
  for (const Json& styling : stylings) {
    KSStyledLink link;
    const Json& type = styling["type"];
    if (type.is_number()) link.setType(type.int_value());

    size_t index = std::min(unitCount(styling["index"]), units);
    size_t length = std::min(unitCount(styling["length"]), units - index);
    // Edges inside a surrogate pair move to the pair's start, in both counts. Only a character of
    // four bytes is a pair: where none stands at an edge, the range stays as counted.
    kui::TextRange bytes = *map.utf8Range({index, length});
    link.setRange(startsPair(text, bytes.location) || startsPair(text, bytes.end()) ? *map.utf16Range(bytes)
                                                                                   : kui::TextRange{index, length});

    const Json& data = styling["data"];
    if (link.type() == KSStyledLinkTypeURL && data.is_string()) link.setUrl(urlFromString(data.string_value()));
    if (link.type() == KSStyledLinkTypeIndent && data.is_number()) link.setIndentWidthPercentage(data.number_value());
    if (link.type() == KSStyledLinkTypeEmail && data.is_object()) link.setEmailLinkData(data);

    Change change;
    change.bytes = bytes;
    switch (link.type()) {
      case KSStyledLinkTypeURL:
      case KSStyledLinkTypeEmail: {
        std::optional<std::string> target = link.url();
        if (!target && link.emailLinkData()) {
          std::string mailto = mailtoFromEmailLink(*link.emailLinkData());
          if (!mailto.empty()) target = std::move(mailto);
        }
        change = linkChange(bytes, std::move(target));
        break;
      }
      case KSStyledLinkTypeBold:
        change.font = &PellavineFont::emailBodyBoldFont();
        break;
      case KSStyledLinkTypeItalic:
        change.font = &PellavineFont::emailBodyItalicFont();
        break;
      case KSStyledLinkTypeUnderline:
        change.underline = true;
        break;
      default:
        break;
    }
    if (std::optional<double> percentage = link.indentWidthPercentage()) {
      // Read in single precision. A percentage outside 0-100 would put the text outside the view:
      // it is kept within.
      change.indent = static_cast<float>(std::clamp(*percentage, 0.0, 100.0)) * 0.01 * std::max(referenceWidth, 0.0);
    }
    if (change.setsAnything()) changes.push_back(std::move(change));
    if (link.isValidLink()) addLink(std::move(link));
  }

  for (const DetectedLink& result : found) {
    KSStyledLink link;
    std::optional<kui::TextRange> bytes = map.utf8Range(result.range);
    if (!bytes || !populateLink(link, result) || !link.isValidLink()) continue;
    std::optional<std::string> target = link.url();
    if (link.type() == KSStyledLinkTypeEmail) {
      std::optional<std::string> mailto = textOf((*link.emailLinkData())["mailto"]);
      if (mailto && !mailto->empty()) target = std::move(mailto);
    }
    changes.push_back(linkChange(*bytes, std::move(target)));
    addLink(std::move(link));
  }

  setAttributedString(styledText(text, KestrunTextAttributes::emailBodyAttributes(), changes));
}

void KTTextView::decoratePlainText(const std::string& text) {
  std::vector<Change> changes;
  if (!text.empty()) {
    const kui::Utf16Map map(text);
    std::vector<DetectedLink> found = detectLinks(text);
    changes.reserve(found.size());
    for (DetectedLink& result : found) {
      if (std::optional<kui::TextRange> bytes = map.utf8Range(result.range)) {
        changes.push_back(linkChange(*bytes, std::move(result.url)));
      }
    }
  }
  setAttributedString(styledText(text, KestrunTextAttributes::emailBodyAttributes(), changes));
  setEditable(false);
}

void KTTextView::addLink(KSStyledLink link) {
  if (link.type() == KSStyledLinkTypeURL || link.type() == KSStyledLinkTypeEmail) {
    size_t start = link.range().location;
    size_t end = link.range().end();
    auto it = linkCoverage_.upper_bound(start);
    if (it != linkCoverage_.begin()) {
      auto before = std::prev(it);
      if (before->second >= start) {
        start = before->first;
        end = std::max(end, before->second);
        it = linkCoverage_.erase(before);
      }
    }
    while (it != linkCoverage_.end() && it->first <= end) {
      end = std::max(end, it->second);
      it = linkCoverage_.erase(it);
    }
    linkCoverage_.emplace(start, end);
  }
  links_.push_back(std::move(link));
}

bool KTTextView::rangeOverlapsWithCurrentLinkRanges(kui::TextRange range) const {
  if (range.length == 0) return false;
  // The covered ranges are disjoint and in order: only the last one starting before the range's
  // end can reach into it.
  auto it = linkCoverage_.lower_bound(range.end());
  if (it == linkCoverage_.begin()) return false;
  return std::prev(it)->second > range.location;
}

bool KTTextView::populateLink(KSStyledLink& link, const DetectedLink& result) const {
  link.setRange(result.range);
  if (rangeOverlapsWithCurrentLinkRanges(result.range)) return false;
  link.setUrl(result.url);
  if (hasMailtoScheme(result.url)) {
    link.setType(KSStyledLinkTypeEmail);
    link.setEmailLinkData(Json(Json::object{{"mailto", result.url}}));
  } else {
    link.setType(KSStyledLinkTypeURL);
  }
  return true;
}

std::string KTTextView::mailtoFromEmailLink(const Json& emailLinkData) {
  EmailTemplate mail;
  mail.setTo(textOf(emailLinkData["email"]));
  mail.setSubject(textOf(emailLinkData["subject"]));
  mail.setBody(textOf(emailLinkData["body"]));
  return mail.generateMailtoLink();
}

kui::Size KTTextView::intrinsicContentSize() const {
  double width = preferredMaxLayoutWidth_ > 0 ? preferredMaxLayoutWidth_ : bounds().width();
  if (width <= 0) return {kui::kNoIntrinsicMetric, kui::kNoIntrinsicMetric};
  return kui::TextMeasurer::current()->boundingRect(attributedString(), width).size;
}

void KTTextView::mouseDown(const kui::Event& event) {
  if (deferMouseDown_) {
    if (kui::Responder* next = nextResponder()) next->mouseDown(event);
    return;
  }
  kui::TextView::mouseDown(event);
}

bool KTTextView::keyDown(const kui::Event& event) {
  return superview() != nullptr && superview()->keyDown(event);
}

}  // namespace kestrun
