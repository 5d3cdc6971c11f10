// Data kept for a later event of a given name: an event's pending data gathers entries from
// several writers (a write replaces the entry of its key only) until it is taken. Memory only.
//
// Threads: main thread only.
#pragma once

#include <map>
#include <string>

#include "jsonette/json.h"

namespace kestrun {

class PVLogEventData {
 public:
  // The pending data of `eventName`, stored empty first when there is none; callers add entries.
  jsonette::Json::object& operator[](const std::string& eventName) { return data_[eventName]; }
  // Removes and returns the pending data of `eventName`; empty, storing nothing, when there is none.
  jsonette::Json::object popDataForEvent(const std::string& eventName);
  bool hasDataForEvent(const std::string& eventName) const { return data_.count(eventName) != 0; }

 private:
  std::map<std::string, jsonette::Json::object> data_;
};

}  // namespace kestrun
