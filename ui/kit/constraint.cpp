/*
 * Holds a layout constraint's data, classifies its attributes by axis and prints it as a readable
 * equation. The items, attributes, relation and multiplier stay fixed after construction; only the
 * constant, priority and identifier have setters. Changing the constant or priority asks the
 * holder for a new layout, and does no more than store the number while there is no holder.
 */
#include "ui/kit/constraint.h"

#include <cstdio>
#include <ostream>

#include "ui/kit/geometry.h"
#include "ui/kit/view.h"

namespace kui {

Axis axisOf(LayoutAttribute attribute) {
  switch (attribute) {
    case LayoutAttribute::kTop:
    case LayoutAttribute::kBottom:
    case LayoutAttribute::kHeight:
    case LayoutAttribute::kCenterY:
    case LayoutAttribute::kLastBaseline:
    case LayoutAttribute::kFirstBaseline:
      return Axis::kVertical;
    // Everything not listed above counts as horizontal, kNotAnAttribute included.
    default:
      return Axis::kHorizontal;
  }
}

bool isSizeAttribute(LayoutAttribute attribute) {
  return attribute == LayoutAttribute::kWidth || attribute == LayoutAttribute::kHeight;
}

// Without a second item the second attribute is stored as kNotAnAttribute, whatever was passed.
Constraint::Constraint(View* first, LayoutAttribute firstAttribute, LayoutRelation relation, View* second,
                       LayoutAttribute secondAttribute, double multiplier, double constant, LayoutPriority priority)
    : first_(first),
      firstAttribute_(firstAttribute),
      relation_(relation),
      second_(second),
      secondAttribute_(second ? secondAttribute : LayoutAttribute::kNotAnAttribute),
      multiplier_(multiplier),
      constant_(constant),
      priority_(priority) {}

void Constraint::setConstant(double constant) {
  constant_ = constant;
  if (holder_ != nullptr) holder_->setNeedsLayout();
}

void Constraint::setPriority(LayoutPriority priority) {
  priority_ = priority;
  if (holder_ != nullptr) holder_->setNeedsLayout();
}

// Replaces both items if both are `from`. The original is untouched, and the copy has no holder
// until it is added to a view.
ConstraintRef Constraint::replacingItem(const View* from, View* to) const {
  ConstraintRef copy = make(first_ == from ? to : first_, firstAttribute_, relation_, second_ == from ? to : second_,
                            secondAttribute_, multiplier_, constant_, priority_);
  // The constructor does not take the identifier, so it is carried over here.
  copy->identifier_ = identifier_;
  return copy;
}

namespace {

std::string nameOf(const View* view) {
  if (view == nullptr) return "nil";
  if (!view->identifier().empty()) return view->identifier();
  char text[32];
  std::snprintf(text, sizeof text, "%p", static_cast<const void*>(view));
  return text;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Constraint& c) {
  // Indexed by the enum's numbers, so the order here must follow LayoutAttribute.
  static const char* const kAttributes[] = {"notAnAttribute", "left",    "right",   "top",          "bottom",
                                            "leading",        "trailing", "width",   "height",       "centerX",
                                            "centerY",        "lastBaseline", "firstBaseline"};
  // Relations run from -1 to 1, hence the 1 added to the index below.
  static const char* const kRelations[] = {"<=", "==", ">="};
  out << nameOf(c.firstItem()) << "." << kAttributes[static_cast<int>(c.firstAttribute())] << " "
      << kRelations[static_cast<int>(c.relation()) + 1] << " ";
  if (c.secondItem() != nullptr) {
    out << nameOf(c.secondItem()) << "." << kAttributes[static_cast<int>(c.secondAttribute())] << " * "
        << formatNumber(c.multiplier()) << " + ";
  }
  return out << formatNumber(c.constant()) << " @" << formatNumber(c.priority());
}

}  // namespace kui
