/*
 * Works out a payload's type names from the fields that are filled, standard ones first and custom
 * ones in key order; hasType() searches that list.
 */
#include "ui/kit/drag.h"

#include <algorithm>

namespace kui {

std::vector<std::string> DragPayload::types() const {
  std::vector<std::string> all;
  // Text that is set but empty still counts as present.
  if (text) all.emplace_back(pasteboard_type::kString);
  if (html) all.emplace_back(pasteboard_type::kHTML);
  if (!urls.empty()) all.emplace_back(pasteboard_type::kURL);
  if (!filePaths.empty()) all.emplace_back(pasteboard_type::kFileURL);
  for (const auto& [type, data] : custom) all.push_back(type);
  return all;
}

bool DragPayload::hasType(const std::string& type) const {
  std::vector<std::string> all = types();
  return std::find(all.begin(), all.end(), type) != all.end();
}

}  // namespace kui
