// What a drag carries and what a drop may do with it: a payload of typed data (text, HTML, URLs,
// file paths and data under the application's own type names, such as a table's dragged rows),
// the operations the source allows and the one the destination chooses. Drags within the process
// (a table reordering its rows) and drops from other programs (files onto the compose window)
// share these values; the clipboard holds the same payload (app_services.h). Plain values; any
// thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/geometry.h"

namespace kui {

// The platform's operation masks.
enum DragOperation : uint64_t {
  kDragOperationNone = 0,
  kDragOperationCopy = 1,
  kDragOperationLink = 2,
  kDragOperationGeneric = 4,
  kDragOperationPrivate = 8,
  kDragOperationMove = 16,
  kDragOperationDelete = 32,
  kDragOperationEvery = UINT64_MAX,
};

// Type names of the standard kinds of payload.
namespace pasteboard_type {
constexpr const char* kString = "public.utf8-plain-text";
constexpr const char* kHTML = "public.html";
constexpr const char* kURL = "public.url";
constexpr const char* kFileURL = "public.file-url";
// A picture as PNG bytes, among the custom types ("image/png" to and from other programs).
constexpr const char* kPNG = "public.png";
}  // namespace pasteboard_type

struct DragPayload {
  std::optional<std::string> text;
  std::optional<std::string> html;
  std::vector<std::string> urls;
  std::vector<std::string> filePaths;  // absolute paths
  // The application's own types: a type name and its bytes.
  std::map<std::string, std::string> custom;

  // Every type the payload holds, standard ones by the names above.
  std::vector<std::string> types() const;
  bool hasType(const std::string& type) const;
  bool isEmpty() const { return types().empty(); }

  bool operator==(const DragPayload&) const = default;
};

// A drag as a destination sees it.
struct DraggingInfo {
  DragPayload payload;
  uint64_t sourceOperationMask = kDragOperationEvery;
  // The view the drag started in; null for a drag from another program. Not owned: valid while
  // the drag runs.
  const void* source = nullptr;
  Point locationInWindow;
};

}  // namespace kui
