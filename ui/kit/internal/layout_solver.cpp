#include "ui/kit/internal/layout_solver.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "ui/kit/constraint.h"
#include "ui/kit/view.h"

namespace kui {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kEpsilon = 1e-9;

double along(Axis axis, Point p) { return axis == Axis::kHorizontal ? p.x : p.y; }
double along(Axis axis, Size s) { return axis == Axis::kHorizontal ? s.width : s.height; }

// One side of a constraint, read in one axis.
struct Term {
  enum Kind { kPosition, kLength, kConstant } kind = kConstant;
  int item = -1;
  double fraction = 0;  // a position is start + fraction * length + offset
  double offset = 0;
  double constant = 0;  // a value of the other axis, read from the current frame
};

struct Rule {
  Term lhs;
  LayoutRelation relation;
  std::optional<Term> rhs;
  double multiplier;
  double constant;
  LayoutPriority priority;

  bool required() const { return priority >= kLayoutPriorityRequired; }
};

struct Item {
  View* view = nullptr;
  bool fixed = false;        // its frame is given
  bool constrained = false;  // a constraint of this axis names it
  std::optional<double> length;
  std::vector<std::pair<double, double>> anchors;  // (fraction, start + fraction * length)

  std::optional<double> at(double fraction) const {
    for (const auto& [f, v] : anchors) {
      if (f == fraction) return v;
    }
    if (length && !anchors.empty()) return anchors[0].second + (fraction - anchors[0].first) * *length;
    return std::nullopt;
  }
  bool resolved() const { return length && !anchors.empty(); }
  // Two anchors at different fractions give the length.
  void resolve() {
    if (length) return;
    for (size_t i = 1; i < anchors.size(); ++i) {
      if (anchors[i].first != anchors[0].first) {
        length = (anchors[i].second - anchors[0].second) / (anchors[i].first - anchors[0].first);
        return;
      }
    }
  }
};

// One element of a chain: a gap between two edges or the length of a view.
struct Element {
  int item = -1;  // the view whose length this is; -1 for a gap
  double base = 0;
  double min = 0;
  double max = kInf;
  bool fixed = false;
  LayoutPriority grow = 0;    // the priority of keeping it from growing (0: free to grow)
  LayoutPriority shrink = 0;  // the priority of keeping it from shrinking
  double value = 0;
  // A length tied to another element's of the chain ([b(==a)]): leader * multiplier + constant.
  int leader = -1;
  double multiplier = 1;
  double constant = 0;
  double weight = 1;  // 1 plus the multipliers of the elements tied to this one

  bool follows() const { return leader >= 0; }
};

// What the constraints on one gap or length ask, gathered before it becomes an Element.
struct Wish {
  std::optional<double> exact;
  std::optional<std::pair<double, LayoutPriority>> preferred;
  std::optional<std::pair<double, LayoutPriority>> softMin;
  std::optional<double> min;
  double max = kInf;

  void add(LayoutRelation relation, double value, LayoutPriority priority) {
    bool required = priority >= kLayoutPriorityRequired;
    switch (relation) {
      case LayoutRelation::kEqual:
        if (required && !exact) exact = value;
        if (!required && (!preferred || priority > preferred->second)) preferred = {value, priority};
        break;
      case LayoutRelation::kGreaterThanOrEqual:
        if (required) min = std::max(min.value_or(-kInf), value);
        if (!required && (!softMin || priority > softMin->second)) softMin = {value, priority};
        break;
      case LayoutRelation::kLessThanOrEqual:
        if (required) max = std::min(max, value);
        break;
    }
  }

  // `intrinsic`: the content's own size with its hugging and compression priorities.
  Element element(int item, double floor, std::optional<std::pair<double, std::pair<LayoutPriority, LayoutPriority>>>
                                              intrinsic = std::nullopt) const {
    Element e;
    e.item = item;
    if (exact) {
      e.base = e.min = e.max = *exact;
      e.fixed = true;
      return e;
    }
    e.min = std::max(floor, min.value_or(floor));
    e.max = std::max(e.min, max);
    if (preferred) {
      e.base = preferred->first;
      e.grow = e.shrink = preferred->second;
    } else if (intrinsic) {
      e.base = intrinsic->first;
      e.grow = intrinsic->second.first;
      e.shrink = intrinsic->second.second;
    } else {
      e.base = e.min;
    }
    if (softMin && softMin->first > e.base) {
      bool free = !preferred && !intrinsic;
      e.base = softMin->first;
      e.shrink = free ? softMin->second : std::min(e.shrink, softMin->second);
    }
    e.base = std::clamp(e.base, e.min, e.max);
    return e;
  }
};

// Sets the values of a closed chain's elements so that they add up to `total`. An element tied to
// another moves with it, so the other counts with its weight.
void distribute(std::vector<Element>& elements, double total) {
  double sum = 0;
  for (Element& e : elements) {
    e.value = e.base;
    sum += e.follows() ? e.constant : e.weight * e.base;
  }
  double slack = total - sum;
  std::vector<size_t> order;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (!elements[i].fixed && !elements[i].follows()) order.push_back(i);
  }
  if (slack > kEpsilon) {
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return elements[a].grow < elements[b].grow; });
    for (size_t i : order) {
      Element& e = elements[i];
      double step = std::min(slack / e.weight, e.max - e.value);
      e.value += step;
      slack -= step * e.weight;
      if (slack <= kEpsilon) break;
    }
  } else if (slack < -kEpsilon) {
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return elements[a].shrink < elements[b].shrink; });
    for (size_t i : order) {
      Element& e = elements[i];
      double step = std::min(-slack / e.weight, e.value - e.min);
      e.value -= step;
      slack += step * e.weight;
      if (slack >= -kEpsilon) break;
    }
  }
  for (Element& e : elements) {
    if (e.follows()) e.value = elements[e.leader].value * e.multiplier + e.constant;
  }
}

class AxisSolver {
 public:
  // `length`: the container's length along the axis; none when working out its fitting length.
  AxisSolver(View& container, Axis axis, std::optional<double> length) : container_(container), axis_(axis) {
    for (const std::shared_ptr<View>& sub : container.subviews()) {
      Item item;
      item.view = sub.get();
      item.fixed = sub->translatesAutoresizingMaskIntoConstraints();
      if (item.fixed) {
        item.length = along(axis, sub->frame().size);
        item.anchors.push_back({0, along(axis, sub->frame().origin)});
      }
      items_.push_back(item);
    }
    Item self;
    self.view = &container;
    self.fixed = true;
    self.length = length;
    self.anchors.push_back({0, along(axis, container.bounds().origin)});
    items_.push_back(self);
    gather();
  }

  void solve() {
    for (size_t round = 0; round < 4 * items_.size() + 8; ++round) {
      while (propagate()) {
      }
      if (allResolved()) return;
      if (!solveChain()) fallback();
    }
  }

  void apply() {
    for (size_t i = 0; i + 1 < items_.size(); ++i) {
      const Item& item = items_[i];
      if (item.fixed || !item.constrained) continue;
      Rect frame = item.view->frame();
      double start = item.at(0).value_or(along(axis_, frame.origin));
      double length = std::max(0.0, item.length.value_or(along(axis_, frame.size)));
      if (axis_ == Axis::kHorizontal) {
        frame.origin.x = start, frame.size.width = length;
      } else {
        frame.origin.y = start, frame.size.height = length;
      }
      if (frame != item.view->frame()) item.view->setFrame(frame);
    }
  }

  // The longest chain from the container's first edge to its last, held within the container's
  // own size constraints; none when nothing determines it.
  std::optional<double> fittingLength() {
    std::map<int, double> memo;
    std::vector<bool> visiting(items_.size() + 2, false);
    std::function<double(int)> longestFrom = [&](int node) -> double {
      auto known = memo.find(node);
      if (known != memo.end()) return known->second;
      if (visiting[node]) return -kInf;
      visiting[node] = true;
      double best = -kInf;
      for (const Edge& edge : edges_) {
        if (edge.from != node) continue;
        double gap = edge.wish.element(-1, 0).base;
        double rest = edge.to == endNode() ? 0 : lengthElement(edge.to).base + longestFrom(edge.to);
        best = std::max(best, gap + rest);
      }
      visiting[node] = false;
      return memo[node] = best;
    };
    double longest = longestFrom(beginNode());
    std::optional<double> result;
    if (longest > -kInf) result = std::max(0.0, longest);
    Wish own;
    auto isLength = [](const std::optional<Term>& t) { return t && t->kind == Term::kLength; };
    for (const Rule& rule : rules_) {
      if (!isLength(rule.lhs)) continue;
      bool lhsIsContainer = rule.lhs.item == containerIndex();
      if (lhsIsContainer && !rule.rhs) {
        own.add(rule.relation, rule.constant, rule.priority);
      } else if (lhsIsContainer && isLength(rule.rhs) && rule.rhs->item != containerIndex()) {
        // Its length follows a subview's (a bar as high as its first button).
        own.add(rule.relation, lengthElement(rule.rhs->item).base * rule.multiplier + rule.constant, rule.priority);
      } else if (isLength(rule.rhs) && rule.rhs->item == containerIndex() && !lhsIsContainer && rule.multiplier > 0) {
        // A subview's length follows the container's: the container's is the subview's, worked back.
        LayoutRelation relation = rule.relation == LayoutRelation::kEqual ? LayoutRelation::kEqual
                                  : rule.relation == LayoutRelation::kLessThanOrEqual
                                      ? LayoutRelation::kGreaterThanOrEqual
                                      : LayoutRelation::kLessThanOrEqual;
        own.add(relation, (lengthElement(rule.lhs.item).base - rule.constant) / rule.multiplier, rule.priority);
      }
    }
    if (own.exact) return *own.exact;
    if (own.min) result = std::max(result.value_or(0), *own.min);
    if (own.softMin) result = std::max(result.value_or(0), own.softMin->first);
    if (result && own.max < kInf) result = std::min(*result, own.max);
    return result;
  }

 private:
  struct Edge {
    int from;  // a subview, or beginNode() for the container's first edge
    int to;    // a subview, or endNode() for the container's last edge
    Wish wish;
  };

  int containerIndex() const { return static_cast<int>(items_.size()) - 1; }
  int beginNode() const { return containerIndex(); }
  int endNode() const { return containerIndex() + 1; }

  int indexOf(const View* view) const {
    for (size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].view == view) return static_cast<int>(i);
    }
    return -1;
  }

  std::optional<Term> term(View* view, LayoutAttribute attribute) const {
    int index = indexOf(view);
    if (index < 0) return std::nullopt;
    Term t;
    t.item = index;
    if (axisOf(attribute) != axis_) {
      // The other axis's value, as the view stands now.
      Rect frame = index == containerIndex() ? view->bounds() : view->frame();
      switch (attribute) {
        case LayoutAttribute::kWidth: t.constant = frame.width(); break;
        case LayoutAttribute::kHeight: t.constant = frame.height(); break;
        case LayoutAttribute::kLeft:
        case LayoutAttribute::kLeading: t.constant = frame.minX(); break;
        case LayoutAttribute::kRight:
        case LayoutAttribute::kTrailing: t.constant = frame.maxX(); break;
        case LayoutAttribute::kCenterX: t.constant = frame.midX(); break;
        case LayoutAttribute::kTop: t.constant = frame.minY(); break;
        case LayoutAttribute::kBottom: t.constant = frame.maxY(); break;
        case LayoutAttribute::kCenterY: t.constant = frame.midY(); break;
        default: t.constant = frame.minY() + view->baselineOffsetFromTop(frame.height()); break;
      }
      return t;
    }
    switch (attribute) {
      case LayoutAttribute::kWidth:
      case LayoutAttribute::kHeight:
        t.kind = Term::kLength;
        break;
      case LayoutAttribute::kRight:
      case LayoutAttribute::kTrailing:
      case LayoutAttribute::kBottom:
        t.kind = Term::kPosition, t.fraction = 1;
        break;
      case LayoutAttribute::kCenterX:
      case LayoutAttribute::kCenterY:
        t.kind = Term::kPosition, t.fraction = 0.5;
        break;
      case LayoutAttribute::kFirstBaseline:
      case LayoutAttribute::kLastBaseline: {
        // The baseline as start + fraction * length + offset, whatever the length turns out to be
        // (view.h: the offset is linear in the height).
        double atZero = view->baselineOffsetFromTop(0);
        t.kind = Term::kPosition, t.fraction = view->baselineOffsetFromTop(1) - atZero, t.offset = atZero;
        break;
      }
      default:
        t.kind = Term::kPosition;
        break;
    }
    return t;
  }

  void take(const Constraint& c, bool ownOnly) {
    if (c.firstItem() == nullptr) return;
    if (ownOnly && c.secondItem() != nullptr && c.secondItem() != c.firstItem()) return;
    std::optional<Term> lhs = term(c.firstItem(), c.firstAttribute());
    if (!lhs) return;
    std::optional<Term> rhs;
    if (c.secondItem() != nullptr) {
      rhs = term(c.secondItem(), c.secondAttribute());
      if (!rhs) return;
    }
    if (lhs->kind == Term::kConstant && (!rhs || rhs->kind == Term::kConstant)) return;
    for (const Term* t : {&*lhs, rhs ? &*rhs : nullptr}) {
      if (t != nullptr && t->kind != Term::kConstant) items_[t->item].constrained = true;
    }
    rules_.push_back({*lhs, c.relation(), rhs, c.multiplier(), c.constant(), c.priority()});
  }

  void gather() {
    for (View* holder = &container_; holder != nullptr; holder = holder->superview()) {
      for (const ConstraintRef& c : holder->constraints()) take(*c, false);
    }
    for (size_t i = 0; i + 1 < items_.size(); ++i) {
      for (const ConstraintRef& c : items_[i].view->constraints()) {
        if (c->firstItem() == items_[i].view) take(*c, true);
      }
    }
    std::stable_sort(rules_.begin(), rules_.end(), [](const Rule& a, const Rule& b) { return a.priority > b.priority; });
    for (const Rule& rule : rules_) addEdge(rule);
  }

  // A constraint between the end of one element and the start of the next is a gap of a chain.
  void addEdge(const Rule& rule) {
    if (!rule.rhs || rule.multiplier != 1 || rule.lhs.kind != Term::kPosition || rule.rhs->kind != Term::kPosition) {
      return;
    }
    // The node whose end (or start) the term is; -1 when it is neither.
    auto endOf = [&](const Term& t) {
      if (t.offset != 0) return -1;
      if (t.item == containerIndex()) return t.fraction == 0 ? beginNode() : -1;
      return t.fraction == 1 ? t.item : -1;
    };
    auto startOf = [&](const Term& t) {
      if (t.offset != 0) return -1;
      if (t.item == containerIndex()) return t.fraction == 1 ? endNode() : -1;
      return t.fraction == 0 ? t.item : -1;
    };
    int from, to;
    LayoutRelation relation = rule.relation;
    double constant = rule.constant;
    if (startOf(rule.lhs) >= 0 && endOf(*rule.rhs) >= 0) {
      // to.start = from.end + c: the gap is c.
      to = startOf(rule.lhs), from = endOf(*rule.rhs);
    } else if (endOf(rule.lhs) >= 0 && startOf(*rule.rhs) >= 0) {
      // from.end = to.start + c: the gap is -c, and the relation turns around.
      from = endOf(rule.lhs), to = startOf(*rule.rhs);
      constant = -constant;
      if (relation != LayoutRelation::kEqual) {
        relation = relation == LayoutRelation::kLessThanOrEqual ? LayoutRelation::kGreaterThanOrEqual
                                                                : LayoutRelation::kLessThanOrEqual;
      }
    } else {
      return;
    }
    if (from == to) return;
    for (Edge& edge : edges_) {
      if (edge.from == from && edge.to == to) {
        edge.wish.add(relation, constant, rule.priority);
        return;
      }
    }
    Edge edge{from, to, {}};
    edge.wish.add(relation, constant, rule.priority);
    edges_.push_back(edge);
  }

  std::optional<double> value(const Term& t) const {
    switch (t.kind) {
      case Term::kConstant: return t.constant;
      case Term::kLength: return items_[t.item].length;
      case Term::kPosition: {
        std::optional<double> v = items_[t.item].at(t.fraction);
        if (v) return *v + t.offset;
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  bool assign(const Term& t, double v) {
    if (t.kind == Term::kConstant || t.item == containerIndex()) return false;
    Item& item = items_[t.item];
    if (item.fixed) return false;
    if (t.kind == Term::kLength) {
      if (item.length) return false;
      item.length = v;
    } else {
      for (const auto& anchor : item.anchors) {
        if (anchor.first == t.fraction) return false;
      }
      item.anchors.push_back({t.fraction, v - t.offset});
    }
    const bool hadLength = item.length.has_value();
    item.resolve();
    if (!hadLength && item.length) holdLengthBounds(t.item);
    return true;
  }

  // Two edges gave the view a length beyond its own required bounds (a bounded view in a chain
  // pinned at both ends): the bound holds, and the edge further along gives way, as the gap after
  // the view would grow.
  void holdLengthBounds(int index) {
    Item& item = items_[index];
    Wish bounds;
    for (const Rule& rule : rules_) {
      if (!rule.required() || rule.lhs.kind != Term::kLength || rule.lhs.item != index) continue;
      if (rule.relation == LayoutRelation::kEqual) continue;
      std::optional<double> other = rule.rhs ? value(*rule.rhs) : std::optional<double>(0.0);
      if (other) bounds.add(rule.relation, *other * rule.multiplier + rule.constant, rule.priority);
    }
    const double low = bounds.min.value_or(-kInf);
    const double held = std::clamp(*item.length, low, std::max(low, bounds.max));
    if (held == *item.length) return;
    item.length = held;
    item.anchors = {*std::min_element(item.anchors.begin(), item.anchors.end())};
  }

  bool propagate() {
    bool progress = false;
    for (const Rule& rule : rules_) {
      if (rule.relation != LayoutRelation::kEqual) continue;
      std::optional<double> left = value(rule.lhs);
      std::optional<double> right = rule.rhs ? value(*rule.rhs) : std::optional<double>(0.0);
      if (!left && right) {
        progress |= assign(rule.lhs, *right * rule.multiplier + rule.constant);
      } else if (left && !right && rule.multiplier != 0) {
        progress |= assign(*rule.rhs, (*left - rule.constant) / rule.multiplier);
      }
    }
    return progress;
  }

  bool allResolved() const {
    for (size_t i = 0; i + 1 < items_.size(); ++i) {
      if (items_[i].constrained && !items_[i].resolved()) return false;
    }
    return true;
  }

  // The element of a view's length: its size constraints, then its content's size.
  Element lengthElement(int index) const {
    const Item& item = items_[index];
    Wish wish;
    if (item.length) wish.exact = *item.length;
    for (const Rule& rule : rules_) {
      if (rule.lhs.kind != Term::kLength || rule.lhs.item != index) continue;
      std::optional<double> other = rule.rhs ? value(*rule.rhs) : std::optional<double>(0.0);
      if (other) wish.add(rule.relation, *other * rule.multiplier + rule.constant, rule.priority);
    }
    View* view = item.view;
    double intrinsic = along(axis_, view->intrinsicContentSize());
    std::optional<double> content;
    if (intrinsic >= 0) {
      content = intrinsic;
    } else if (!view->subviews().empty()) {
      content = contentLength(*view);
    }
    std::optional<std::pair<double, std::pair<LayoutPriority, LayoutPriority>>> wanted;
    if (content) {
      wanted = {*content, {view->contentHuggingPriority(axis_), view->contentCompressionResistancePriority(axis_)}};
    }
    return wish.element(index, 0, wanted);
  }

  // What a subview's own constraints make of its length, with its subviews laid out across first.
  std::optional<double> contentLength(View& view) const {
    if (axis_ == Axis::kVertical) {
      AxisSolver across(view, Axis::kHorizontal, view.bounds().width());
      across.solve();
      across.apply();
    }
    return AxisSolver(view, axis_, std::nullopt).fittingLength();
  }

  Element gapElement(const Edge& edge) const { return edge.wish.element(-1, 0); }

  struct Chain {
    std::vector<Element> elements;
    double from = 0;                // the known position the chain starts at (or ends at, backwards)
    std::optional<double> to;       // the known position it ends at; none for an open chain
    bool backwards = false;
  };

  bool unknownIn(const Chain& chain) const {
    for (const Element& e : chain.elements) {
      if (e.item >= 0 && !items_[e.item].resolved()) return true;
    }
    return false;
  }

  std::optional<double> knownEnd(int node) const {
    if (node == beginNode()) return items_[containerIndex()].at(0);
    return items_[node].at(1);
  }
  std::optional<double> knownStart(int node) const {
    if (node == endNode()) return items_[containerIndex()].at(1);
    return items_[node].at(0);
  }

  // Walks forward from the end of `node`, adding elements, to the first known start.
  void walkForward(int node, Chain& chain, std::vector<bool>& visited, std::optional<Chain>& closed,
                   std::optional<Chain>& open) const {
    bool any = false;
    for (const Edge& edge : edges_) {
      if (edge.from != node || closed) continue;
      any = true;
      chain.elements.push_back(gapElement(edge));
      if (std::optional<double> start = knownStart(edge.to)) {
        chain.to = *start;
        if (unknownIn(chain)) closed = chain;
        chain.to.reset();
      } else if (edge.to != endNode() && !visited[edge.to]) {
        visited[edge.to] = true;
        enterForward(edge.to, chain, visited, closed, open);
        visited[edge.to] = false;
      }
      chain.elements.pop_back();
    }
    if (!any && !open && unknownIn(chain)) open = chain;
  }

  // Adds the length of `node`, whose start is where the chain is, and walks on from its end.
  void enterForward(int node, Chain& chain, std::vector<bool>& visited, std::optional<Chain>& closed,
                    std::optional<Chain>& open) const {
    chain.elements.push_back(lengthElement(node));
    if (std::optional<double> end = items_[node].at(1)) {
      chain.to = *end;
      if (unknownIn(chain)) closed = chain;
      chain.to.reset();
    } else {
      walkForward(node, chain, visited, closed, open);
    }
    chain.elements.pop_back();
  }

  // Walks backwards from the start of `node` to where no gap leads in; open chains only.
  void walkBackward(int node, Chain& chain, std::vector<bool>& visited, std::optional<Chain>& open) const {
    bool any = false;
    for (const Edge& edge : edges_) {
      if (edge.to != node || open) continue;
      any = true;
      chain.elements.push_back(gapElement(edge));
      if (edge.from != beginNode() && !knownEnd(edge.from) && !visited[edge.from]) {
        visited[edge.from] = true;
        chain.elements.push_back(lengthElement(edge.from));
        if (!items_[edge.from].at(0)) walkBackward(edge.from, chain, visited, open);
        chain.elements.pop_back();
        visited[edge.from] = false;
      }
      chain.elements.pop_back();
    }
    if (!any && !open && unknownIn(chain)) open = chain;
  }

  // Ties the lengths of views of one chain that a required equality joins ([b(==a)]).
  void tie(std::vector<Element>& elements) const {
    auto elementOf = [&](int item) {
      for (size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].item == item && !elements[i].fixed) return static_cast<int>(i);
      }
      return -1;
    };
    for (const Rule& rule : rules_) {
      if (!rule.required() || rule.relation != LayoutRelation::kEqual || !rule.rhs) continue;
      if (rule.lhs.kind != Term::kLength || rule.rhs->kind != Term::kLength || rule.multiplier <= 0) continue;
      int follower = elementOf(rule.lhs.item);
      int leader = elementOf(rule.rhs->item);
      if (follower < 0 || leader < 0 || follower == leader) continue;
      if (elements[follower].follows() || elements[leader].follows() || elements[follower].weight > 1) continue;
      Element& f = elements[follower];
      f.leader = leader;
      f.multiplier = rule.multiplier;
      f.constant = rule.constant;
      elements[leader].weight += rule.multiplier;
    }
    for (Element& e : elements) {
      if (e.follows()) e.base = elements[e.leader].base * e.multiplier + e.constant;
    }
  }

  bool solveChain() {
    std::vector<bool> visited(items_.size() + 2, false);
    std::optional<Chain> closed, open;
    auto tryFrom = [&](int node, bool atStart) {
      Chain chain;
      if (atStart) {
        chain.from = *knownStart(node);
        enterForward(node, chain, visited, closed, open);
      } else {
        chain.from = *knownEnd(node);
        walkForward(node, chain, visited, closed, open);
      }
    };
    tryFrom(beginNode(), false);
    for (int i = 0; i < containerIndex() && !closed; ++i) {
      if (knownEnd(i)) {
        tryFrom(i, false);
      } else if (knownStart(i)) {
        tryFrom(i, true);
      }
    }
    if (closed) {
      tie(closed->elements);
      distribute(closed->elements, *closed->to - closed->from);
      place(*closed);
      return true;
    }
    if (!open) {
      // Open towards the start: from a known start backwards.
      for (int node = 0; node <= endNode() && !open; ++node) {
        if (node == beginNode()) continue;
        std::optional<double> start = knownStart(node);
        if (!start) continue;
        Chain chain;
        chain.from = *start;
        chain.backwards = true;
        walkBackward(node, chain, visited, open);
      }
    }
    if (!open) return false;
    tie(open->elements);
    for (Element& e : open->elements) e.value = e.base;
    place(*open);
    return true;
  }

  // Gives each view of the chain its length and start, walking from the chain's known end.
  void place(const Chain& chain) {
    double cursor = chain.from;
    for (const Element& e : chain.elements) {
      if (chain.backwards) {
        cursor -= e.value;
        if (e.item >= 0) assignPlace(e.item, cursor, e.value);
      } else {
        if (e.item >= 0) assignPlace(e.item, cursor, e.value);
        cursor += e.value;
      }
    }
  }

  void assignPlace(int index, double start, double length) {
    Item& item = items_[index];
    if (item.fixed || item.resolved()) return;
    if (!item.length) item.length = length;
    if (!item.at(0)) item.anchors.insert(item.anchors.begin(), {0, start});
  }

  // Nothing else helps: the first view without a length takes its wish; else the first without a
  // start keeps its current one.
  void fallback() {
    for (int i = 0; i < containerIndex(); ++i) {
      Item& item = items_[i];
      if (item.constrained && !item.length) {
        Element e = lengthElement(i);
        item.length = e.base;
        return;
      }
    }
    for (int i = 0; i < containerIndex(); ++i) {
      Item& item = items_[i];
      if (item.constrained && !item.resolved()) {
        item.anchors.push_back({0, along(axis_, item.view->frame().origin)});
        return;
      }
    }
  }

  View& container_;
  Axis axis_;
  std::vector<Item> items_;  // the subviews, then the container
  std::vector<Rule> rules_;  // by priority, highest first
  std::vector<Edge> edges_;
};

void layOutAxis(View& container, Axis axis) {
  AxisSolver solver(container, axis, along(axis, container.bounds().size));
  solver.solve();
  solver.apply();
}

}  // namespace

void layOutSubviews(View& container) {
  layOutAxis(container, Axis::kHorizontal);
  layOutAxis(container, Axis::kVertical);
}

Size fittingSize(View& view) {
  Size intrinsic = view.intrinsicContentSize();
  std::optional<double> width = AxisSolver(view, Axis::kHorizontal, std::nullopt).fittingLength();
  double w = width.value_or(intrinsic.width);
  double across = view.bounds().width() > 0 ? view.bounds().width() : std::max(0.0, w);
  AxisSolver horizontal(view, Axis::kHorizontal, across);
  horizontal.solve();
  horizontal.apply();
  std::optional<double> height = AxisSolver(view, Axis::kVertical, std::nullopt).fittingLength();
  return {w, height.value_or(intrinsic.height)};
}

}  // namespace kui
