/*
 * Turns a format string into layout constraints in two passes. The parser first reads the text
 * left to right into a row of elements and the connections between them, then walks that row to
 * make size and gap constraints, and last adds the alignments the options ask for. All reading
 * moves one shared position. A mistake throws a ParseError with the position to report, which the
 * entry function turns into the result's error.
 */
#include "ui/kit/visual_format.h"

#include <cctype>
#include <cstdlib>

#include "ui/kit/view.h"

namespace kui {

namespace {

struct Predicate {
  LayoutRelation relation = LayoutRelation::kEqual;
  double constant = 0;
  View* view = nullptr;  // "[a(==b)]"
  LayoutPriority priority = kLayoutPriorityRequired;
};

// The predicates are filled for kPredicates only; the other two kinds get their constant in
// parse(), where it is known whether a superview's edge is involved.
struct Connection {
  enum Kind { kFlush, kStandard, kPredicates } kind = kFlush;
  std::vector<Predicate> predicates;
};

struct Element {
  View* view;  // null for the superview's edge
  std::vector<Predicate> size;
};

// Thrown within the parser only; turned into the Error of the result.
struct ParseError {
  size_t position;
  std::string message;
};

class Parser {
 public:
  Parser(std::string_view format, const std::map<std::string, double>& metrics,
         const std::map<std::string, View*>& views)
      : text_(format), metrics_(metrics), views_(views) {}

  // Constraints gather in a local list, so those built before a late error are dropped with it
  // when the error is thrown.
  std::vector<ConstraintRef> parse(uint32_t options) {
    Axis axis = Axis::kHorizontal;
    if (text_.substr(0, 2) == "H:") {
      pos_ = 2;
    } else if (text_.substr(0, 2) == "V:") {
      axis = Axis::kVertical;
      pos_ = 2;
    }
    LayoutAttribute leading = axis == Axis::kHorizontal ? LayoutAttribute::kLeading : LayoutAttribute::kTop;
    LayoutAttribute trailing = axis == Axis::kHorizontal ? LayoutAttribute::kTrailing : LayoutAttribute::kBottom;
    LayoutAttribute length = axis == Axis::kHorizontal ? LayoutAttribute::kWidth : LayoutAttribute::kHeight;

    std::vector<Element> elements;
    std::vector<Connection> connections;  // connections[i] joins elements[i] and elements[i + 1]
    std::vector<size_t> positions;        // where each element starts
    if (peek() == '|') {
      positions.push_back(pos_++);
      elements.push_back({nullptr, {}});
      connections.push_back(connection());
    }
    // Each turn reads a view and what follows it, so there is at least one view and elements
    // outnumber connections by one: "|-[a]-8-[b]" gives three elements and two connections.
    for (;;) {
      positions.push_back(pos_);
      elements.push_back(view());
      if (atEnd()) break;
      connections.push_back(connection());
      if (peek() == '|') {
        positions.push_back(pos_++);
        elements.push_back({nullptr, {}});
        if (!atEnd()) fail("the end of the format after the closing \"|\"");
        break;
      }
      if (atEnd()) fail("a view after the connection");
    }

    std::vector<ConstraintRef> made;
    // The neighbour is never null: the loop above demands a view beside each edge, so "||" has
    // failed already. The error points at the "|" itself.
    auto superviewOf = [&](size_t element, View* neighbour) {
      View* super = neighbour->superview();
      if (super == nullptr) {
        throw ParseError{positions[element], "the view next to \"|\" has no superview"};
      }
      return super;
    };
    for (size_t i = 0; i < elements.size(); ++i) {
      if (View* v = elements[i].view) {
        for (const Predicate& p : elements[i].size) {
          // "[a(==b)]" ties a's length to b's with constant 0; "[a(50)]" has no second view and
          // uses the constant alone.
          made.push_back(Constraint::make(v, length, p.relation, p.view, p.view ? length : LayoutAttribute::kNotAnAttribute,
                                          1, p.view ? 0 : p.constant, p.priority));
        }
      }
      if (i + 1 == elements.size()) break;
      const Element& a = elements[i];
      const Element& b = elements[i + 1];
      bool edge = a.view == nullptr || b.view == nullptr;
      // A copy, so that a flush or standard connection can be given a single equal, required
      // predicate here. In "|-[a]-[b]" the first gap is 20 and the second 8; in "|[a][b]" both are
      // 0.
      std::vector<Predicate> gaps = connections[i].predicates;
      if (connections[i].kind != Connection::kPredicates) {
        Predicate standard;
        standard.constant =
            connections[i].kind == Connection::kFlush ? 0 : (edge ? kStandardSuperviewSpacing : kStandardSpacing);
        gaps = {standard};
      }
      // Each predicate becomes a constraint of its own, so "-(>=8,20@750)-" makes two for one gap.
      for (const Predicate& p : gaps) {
        if (a.view == nullptr) {
          made.push_back(Constraint::make(b.view, leading, p.relation, superviewOf(i, b.view), leading, 1, p.constant,
                                          p.priority));
        } else if (b.view == nullptr) {
          // The superview comes first here, so a positive constant keeps the view inside: with the
          // superview's trailing edge at 300 and N at 20, the view ends at 280.
          made.push_back(Constraint::make(superviewOf(i + 1, a.view), trailing, p.relation, a.view, trailing, 1,
                                          p.constant, p.priority));
        } else {
          made.push_back(Constraint::make(b.view, leading, p.relation, a.view, trailing, 1, p.constant, p.priority));
        }
      }
    }

    for (uint32_t bit = 1; bit <= kAlignAllLastBaseline; bit <<= 1) {
      if ((options & bit) == 0) continue;
      // The option's bit number is used as the attribute's value, so FormatOption and
      // LayoutAttribute must stay in step: kAlignAllTop is 1 << 3 and gives attribute 3.
      auto attribute = static_cast<LayoutAttribute>(__builtin_ctz(bit));
      if (axisOf(attribute) == axis) {
        throw ParseError{0, "an alignment option along the format's own direction"};
      }
      View* first = nullptr;
      for (const Element& e : elements) {
        if (e.view == nullptr) continue;
        if (first == nullptr) {
          first = e.view;
        } else {
          // Each later view is tied to the first, not to its neighbour; a format with one view
          // gets no alignment constraint.
          made.push_back(Constraint::make(e.view, attribute, LayoutRelation::kEqual, first, attribute));
        }
      }
    }
    return made;
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }

  [[noreturn]] void fail(const std::string& expected) const { throw ParseError{pos_, "expected " + expected}; }

  void expect(char c, const char* what) {
    if (peek() != c) fail(what);
    ++pos_;
  }

  std::string name() {
    size_t start = pos_;
    while (!atEnd() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_')) ++pos_;
    if (pos_ == start || std::isdigit(static_cast<unsigned char>(text_[start]))) {
      pos_ = start;
      fail("a name");
    }
    return std::string(text_.substr(start, pos_ - start));
  }

  // Leaves the position untouched and answers none when no number starts here, so that the caller
  // can try a name.
  std::optional<double> number() {
    size_t start = pos_;
    if (peek() == '-' || peek() == '+') ++pos_;
    bool digits = false;
    while (!atEnd() && (std::isdigit(static_cast<unsigned char>(peek())) || peek() == '.')) ++pos_, digits = true;
    if (!digits) {
      pos_ = start;
      return std::nullopt;
    }
    std::string text(text_.substr(start, pos_ - start));
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // The scan takes any run of digits and dots, and strtod has to consume all of it: "1.2.3",
    // where it stops after "1.2", is refused.
    if (end != text.c_str() + text.size()) {
      pos_ = start;
      fail("a number");
    }
    return value;
  }

  // A number or a metric's name.
  double constant(bool allowView, View** view) {
    if (std::optional<double> n = number()) return *n;
    size_t start = pos_;
    std::string word = name();
    // Metrics win over views: a word that names both is taken as the metric's value.
    auto metric = metrics_.find(word);
    if (metric != metrics_.end()) return metric->second;
    if (allowView) {
      auto found = views_.find(word);
      if (found != views_.end()) {
        *view = found->second;
        return 0;
      }
    }
    pos_ = start;
    throw ParseError{start, "\"" + word + "\" is not a metric" + std::string(allowView ? " or a view" : "")};
  }

  Predicate predicate(bool allowView) {
    Predicate p;
    std::string_view rest = text_.substr(pos_);
    if (rest.substr(0, 2) == "==") {
      pos_ += 2;
    } else if (rest.substr(0, 2) == ">=") {
      p.relation = LayoutRelation::kGreaterThanOrEqual;
      pos_ += 2;
    } else if (rest.substr(0, 2) == "<=") {
      p.relation = LayoutRelation::kLessThanOrEqual;
      pos_ += 2;
    }
    p.constant = constant(allowView, &p.view);
    if (peek() == '@') {
      ++pos_;
      size_t at = pos_;
      double priority = constant(false, nullptr);
      // Written as a negated test so that a NaN from a metric is refused too.
      if (!(priority > 0 && priority <= kLayoutPriorityRequired)) throw ParseError{at, "expected a priority from 1 to 1000"};
      p.priority = static_cast<LayoutPriority>(priority);
    }
    return p;
  }

  std::vector<Predicate> predicateList(bool allowView) {
    expect('(', "\"(\"");
    std::vector<Predicate> list{predicate(allowView)};
    while (peek() == ',') {
      ++pos_;
      list.push_back(predicate(allowView));
    }
    expect(')', "\")\" or \",\"");
    return list;
  }

  Element view() {
    expect('[', "\"[\" and a view");
    size_t start = pos_;
    std::string viewName = name();
    auto found = views_.find(viewName);
    if (found == views_.end() || found->second == nullptr) {
      throw ParseError{start, "\"" + viewName + "\" is not a view of the format"};
    }
    Element e{found->second, {}};
    if (peek() == '(') e.size = predicateList(true);
    expect(']', "\"]\"");
    return e;
  }

  Connection connection() {
    Connection c;
    if (peek() != '-') {
      if (peek() != '[' && peek() != '|') fail("\"-\", \"[\" or \"|\"");
      return c;
    }
    ++pos_;
    if (peek() == '[' || peek() == '|') {
      c.kind = Connection::kStandard;
      return c;
    }
    c.kind = Connection::kPredicates;
    if (peek() == '(') {
      c.predicates = predicateList(false);
    } else {
      // Without parentheses just a number or a metric is read; a relation or a priority needs
      // "-(...)-".
      Predicate p;
      p.constant = constant(false, nullptr);
      c.predicates = {p};
    }
    expect('-', "\"-\" after the spacing");
    return c;
  }

  // The parser copies neither the text nor the maps, so all three must outlive it.
  std::string_view text_;
  const std::map<std::string, double>& metrics_;
  const std::map<std::string, View*>& views_;
  // Moves only past characters already matched, so it never exceeds the text's size and
  // substr(pos_) cannot throw.
  size_t pos_ = 0;
};

}  // namespace

VisualFormatResult constraintsWithVisualFormat(std::string_view format, uint32_t options,
                                               const std::map<std::string, double>& metrics,
                                               const std::map<std::string, View*>& views) {
  VisualFormatResult result;
  // Only ParseError is caught; other exceptions, such as a failed allocation, pass on to the
  // caller.
  try {
    result.constraints = Parser(format, metrics, views).parse(options);
  } catch (const ParseError& e) {
    Error error{kLayoutErrorDomain, kMalformedFormat, {}};
    error.info[kFormatKey] = std::string(format);
    error.info[kPositionKey] = std::to_string(e.position);
    error.info[Error::kDescriptionKey] = "Unable to parse the layout format \"" + std::string(format) + "\" at position " +
                                         std::to_string(e.position) + ": " + e.message + ".";
    result.error = std::move(error);
  }
  return result;
}

}  // namespace kui
