// The visual format language, in the subset the application writes: "H:" or "V:" (horizontal when
// neither), "|" for the superview's edges, connections "-(N)-", "-N-", "-(>=N)-", "-(<=N)-" (several
// predicates, comma-separated, may share parentheses), "-" for the standard spacing and nothing for
// none, views "[name]" with size predicates "[a(N)]", "[a(==N)]", "[a(>=N)]", "[a(<=N)]",
// "[a(==b)]", each optionally at a priority "@750". N is a number or a metric's name.
//
// The standard spacing is 8 points between views and 20 points between a view and its superview's
// edge. An alignment option (FormatOption) aligns that attribute of every view in the format with
// the first view's; it must lie across the format's direction.
//
// The constraints made are those the platform makes: a.leading = super.leading + N for "|-N-[a]",
// b.leading = a.trailing + N between views, super.trailing = b.trailing + N for "[b]-N-|", and size
// constraints of a view's own. They are returned, not added (View::addVisualConstraints adds them).
//
// A malformed format makes no constraints: the error tells the format, the position (0-based, in
// bytes) and what was expected there.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/constraint.h"
#include "ui/kit/error.h"

namespace kui {

enum FormatOption : uint32_t {
  kAlignAllLeft = 1u << 1,
  kAlignAllRight = 1u << 2,
  kAlignAllTop = 1u << 3,
  kAlignAllBottom = 1u << 4,
  kAlignAllLeading = 1u << 5,
  kAlignAllTrailing = 1u << 6,
  kAlignAllCenterX = 1u << 9,
  kAlignAllCenterY = 1u << 10,
  kAlignAllLastBaseline = 1u << 11,
};

constexpr double kStandardSpacing = 8;
constexpr double kStandardSuperviewSpacing = 20;

struct VisualFormatResult {
  std::vector<ConstraintRef> constraints;
  std::optional<Error> error;
};

constexpr const char* kLayoutErrorDomain = "kui.layout";
enum LayoutErrorCode : int64_t { kMalformedFormat = 1 };
constexpr const char* kFormatKey = "format";
constexpr const char* kPositionKey = "position";

VisualFormatResult constraintsWithVisualFormat(std::string_view format, uint32_t options,
                                               const std::map<std::string, double>& metrics,
                                               const std::map<std::string, View*>& views);

}  // namespace kui
