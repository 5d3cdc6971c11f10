// The day's empty-inbox picture as it is stored and handed to the application.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "jsonette/json.h"

struct ZeroInboxData {
  std::string showDate;              // the day the picture belongs to, as zero_inbox_date_string gives it
  std::string uri;                   // the picture's source link
  std::string mediaID;               // the picture's id at its source
  std::vector<unsigned char> bytes;  // the image file as served; never in JSON

  // {"mediaID", "showDate", "uri"}.
  jsonette::Json to_json() const;
  // Nothing unless the value is present and carries the three members as strings; other members
  // are ignored.
  static std::optional<ZeroInboxData> from_json(const std::optional<jsonette::Json>& json);
};
