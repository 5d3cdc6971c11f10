// Data kept for a later event of a given name: an event's pending data gathers entries from
// several writers (a write replaces the entry of its key only) until it is taken. Memory only.
//
// Threads: main thread only.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "jsonette/json.h"

namespace kestrun {

class PVLogEventData {
 public:
  // The pending data of `eventName`, stored empty first when there is none; callers add entries.
  jsonette::Json::object& operator[](std::string_view eventName);
  // Removes and returns the pending data of `eventName`; empty, storing nothing, when there is none.
  jsonette::Json::object popDataForEvent(std::string_view eventName);
  bool hasDataForEvent(std::string_view eventName) const { return data_.find(eventName) != data_.end(); }

 private:
  // Looked up by any text without a copy: the names are longer than a short string holds.
  std::map<std::string, jsonette::Json::object, std::less<>> data_;
};

}  // namespace kestrun
