#include "app/analytics/log_event_data.h"

namespace kestrun {

jsonette::Json::object PVLogEventData::popDataForEvent(const std::string& eventName) {
  auto found = data_.find(eventName);
  if (found == data_.end()) return {};
  jsonette::Json::object data = std::move(found->second);
  data_.erase(found);
  return data;
}

}  // namespace kestrun
