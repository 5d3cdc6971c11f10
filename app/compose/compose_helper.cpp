/*
 * Turns attributed text into HTML paragraphs and collects its attachments. Both public functions
 * walk the runs in the same order and look for the same attachment character, so the nth image
 * written stands for the nth attachment collected. For the HTML, a run is cut at its attachments
 * and line breaks, and each piece is escaped and styled before it joins the open paragraph, which
 * can span several runs. No state outlives a call.
 */
#include "app/compose/compose_helper.h"

#include <algorithm>
#include <string_view>

#include "app/bridge/percent_escape.h"
#include "app/compose/compose_editor_text.h"

namespace kestrun {
namespace {

constexpr std::string_view kAttachmentCharacter = "\xEF\xBF\xBC";  // U+FFFC in UTF-8

// The run's text as HTML within its styling elements; "" for no text.
std::string styled(std::string_view text, const kui::TextAttributes& attributes) {
  // Without this, an empty piece of a bold run would add "<b></b>", and its empty line would no
  // longer get the "<br>".
  if (text.empty()) return "";
  std::string open;
  std::string close;
  // Closing tags go in front of those already there, so the elements nest: bold and italic give
  // "<b><i>" and "</i></b>".
  const auto wrap = [&](const std::string& start, const std::string& end) {
    open += start;
    close.insert(0, end);
  };
  if (attributes.link) wrap("<a href=\"" + escapedHTML(*attributes.link) + "\">", "</a>");
  if (attributes.foregroundColor) wrap("<span style=\"color: " + attributes.foregroundColor->hex() + "\">", "</span>");
  if (attributes.font && attributes.font->isBold()) wrap("<b>", "</b>");
  if (attributes.font && attributes.font->isItalic()) wrap("<i>", "</i>");
  if (attributes.underlineStyle.value_or(0) != 0) wrap("<u>", "</u>");
  return open + escapedHTML(std::string(text)) + close;
}

std::string imageFor(const kui::TextAttachment& attachment) {
  const std::string name = attachment.fileWrapper ? attachment.fileWrapper->preferredFilename : "attachment";
  // Escaped for the URL first, then for the attribute holding it; the alt text is no URL and takes
  // only the second step.
  return "<img src=\"file:///" + escapedHTML(percentEscape(name, kPathEscapes)) + "\" alt=\"" + escapedHTML(name) +
         "\">";
}

// Calls `each` with the offset of every attachment character of the run's text.
template <class Each>
void forEachAttachmentCharacter(std::string_view text, Each each) {
  for (size_t at = text.find(kAttachmentCharacter); at != std::string_view::npos;
       at = text.find(kAttachmentCharacter, at + kAttachmentCharacter.size())) {
    each(at);
  }
}

}  // namespace

std::string ComposeHelper::htmlForAttributedString(const kui::AttributedText& text) {
  std::string html;
  std::string paragraph;
  const auto endParagraph = [&] {
    html += "<p>" + (paragraph.empty() ? std::string("<br>") : paragraph) + "</p>";
    paragraph.clear();
  };
  const std::string_view whole = text.text();
  for (const kui::TextRun& run : text.runs()) {
    // The ranges count bytes of the UTF-8 text here; a location past its end makes substr throw.
    const std::string_view piece = whole.substr(run.range.location, run.range.length);
    size_t start = 0;
    const auto addText = [&](size_t end) {
      // Lines of the text between `start` and `end`, each break ending a paragraph.
      while (start < end) {
        // With no break left, find gives npos and min turns it into `end`. For "a\nb" and end 3,
        // the first pass adds "a" and closes the paragraph, the second adds "b" and leaves it open
        // for the next run.
        const size_t lineEnd = std::min(piece.find('\n', start), end);
        paragraph += styled(piece.substr(start, lineEnd - start), run.attributes);
        if (lineEnd == end) break;
        endParagraph();
        start = lineEnd + 1;
      }
      start = end;
    };
    if (run.attributes.attachment) {
      forEachAttachmentCharacter(piece, [&](size_t at) {
        addText(at);
        paragraph += imageFor(*run.attributes.attachment);
        start = at + kAttachmentCharacter.size();
      });
    }
    // The text after the last attachment, or the whole piece when the run has none.
    addText(piece.size());
  }
  // A final line break ends the last paragraph; no empty one follows it.
  if (!paragraph.empty() || (!whole.empty() && whole.back() != '\n')) endParagraph();
  return html;
}

std::vector<kui::TextAttachment> ComposeHelper::attachmentsFromAttributedString(const kui::AttributedText& text) {
  std::vector<kui::TextAttachment> attachments;
  const std::string_view whole = text.text();
  for (const kui::TextRun& run : text.runs()) {
    if (!run.attributes.attachment) continue;
    forEachAttachmentCharacter(whole.substr(run.range.location, run.range.length),
                               [&](size_t) { attachments.push_back(*run.attributes.attachment); });
  }
  return attachments;
}

}  // namespace kestrun
