// A layout constraint: first.attribute (relation) second.attribute * multiplier + constant, held at
// a priority, as the platform writes them. A constraint is data: it is added to a view (its holder,
// usually the common superview of its items), kept there, copied when a subview is replaced, and
// read by the layout solver (internal/layout_solver.h), which solves the constraints one axis at a time.
//
// Items are plain pointers: a view removed from its superview takes every constraint that mentions
// it out of the views that held them, so an item is never a view that has gone.
//
// Threads: main thread only.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

namespace kui {

class View;

// The platform's numbers, which the application passes as such.
enum class LayoutAttribute : int {
  kNotAnAttribute = 0,
  kLeft = 1,
  kRight = 2,
  kTop = 3,
  kBottom = 4,
  kLeading = 5,
  kTrailing = 6,
  kWidth = 7,
  kHeight = 8,
  kCenterX = 9,
  kCenterY = 10,
  kLastBaseline = 11,
  kFirstBaseline = 12,
};

enum class LayoutRelation : int { kLessThanOrEqual = -1, kEqual = 0, kGreaterThanOrEqual = 1 };

enum class Axis : int { kHorizontal = 0, kVertical = 1 };

using LayoutPriority = float;
constexpr LayoutPriority kLayoutPriorityRequired = 1000;
constexpr LayoutPriority kLayoutPriorityDefaultHigh = 750;
constexpr LayoutPriority kLayoutPriorityDefaultLow = 250;

// What a view without an intrinsic size in an axis answers.
constexpr double kNoIntrinsicMetric = -1;

Axis axisOf(LayoutAttribute attribute);
bool isSizeAttribute(LayoutAttribute attribute);

class Constraint;
using ConstraintRef = std::shared_ptr<Constraint>;

class Constraint {
 public:
  Constraint(View* first, LayoutAttribute firstAttribute, LayoutRelation relation, View* second,
             LayoutAttribute secondAttribute, double multiplier, double constant,
             LayoutPriority priority = kLayoutPriorityRequired);
  static ConstraintRef make(View* first, LayoutAttribute firstAttribute, LayoutRelation relation, View* second,
                            LayoutAttribute secondAttribute, double multiplier = 1, double constant = 0,
                            LayoutPriority priority = kLayoutPriorityRequired) {
    return std::make_shared<Constraint>(first, firstAttribute, relation, second, secondAttribute, multiplier,
                                        constant, priority);
  }
  // first.attribute (relation) constant: a size of its own.
  static ConstraintRef size(View* view, LayoutAttribute attribute, LayoutRelation relation, double constant,
                            LayoutPriority priority = kLayoutPriorityRequired) {
    return make(view, attribute, relation, nullptr, LayoutAttribute::kNotAnAttribute, 1, constant, priority);
  }

  View* firstItem() const { return first_; }
  LayoutAttribute firstAttribute() const { return firstAttribute_; }
  LayoutRelation relation() const { return relation_; }
  View* secondItem() const { return second_; }
  LayoutAttribute secondAttribute() const { return secondAttribute_; }
  double multiplier() const { return multiplier_; }
  double constant() const { return constant_; }
  // Changing the constant or the priority of a held constraint lays its holder out again.
  void setConstant(double constant);
  LayoutPriority priority() const { return priority_; }
  void setPriority(LayoutPriority priority);
  bool isRequired() const { return priority_ >= kLayoutPriorityRequired; }
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

  // The view the constraint was added to; null while it is not held (also once that view went).
  View* holder() const { return holder_; }
  bool mentions(const View* view) const { return view != nullptr && (first_ == view || second_ == view); }
  // The same constraint with `from` replaced by `to` wherever it is an item; not held.
  ConstraintRef replacingItem(const View* from, View* to) const;

 private:
  friend class View;

  View* first_;
  LayoutAttribute firstAttribute_;
  LayoutRelation relation_;
  View* second_;
  LayoutAttribute secondAttribute_;
  double multiplier_;
  double constant_;
  LayoutPriority priority_;
  std::string identifier_;
  View* holder_ = nullptr;
};

// "first.width == second.width * 1 + 0 @1000", the views named by their identifiers (or addresses).
std::ostream& operator<<(std::ostream& out, const Constraint& constraint);

}  // namespace kui
