/*
 * Gathers entries per event name in one map: writers fill an object through the index operator,
 * and a pop hands it over and forgets it.
 */
#include "app/analytics/log_event_data.h"

namespace kestrun {

jsonette::Json::object& PVLogEventData::operator[](std::string_view eventName) {
  auto found = data_.find(eventName);
  if (found == data_.end()) found = data_.emplace(std::string(eventName), jsonette::Json::object{}).first;
  return found->second;
}

jsonette::Json::object PVLogEventData::popDataForEvent(std::string_view eventName) {
  auto found = data_.find(eventName);
  if (found == data_.end()) return {};
  // Taken before the erase, which destroys the stored object.
  jsonette::Json::object data = std::move(found->second);
  data_.erase(found);
  return data;
}

}  // namespace kestrun
