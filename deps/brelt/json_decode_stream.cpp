#include "brelt/json_decode_stream.h"

#include <memory>
#include <string>
#include <string_view>

namespace brelt {

void JsonDecodeStream::_write(bytes&& chunk) {
  if (failed_) return;
  // The value keeps the frame's own buffer for the arrays it leaves as text; moving the chunk into
  // shared ownership copies none of it.
  auto frame = std::make_shared<const bytes>(std::move(chunk));
  std::string err;
  jsonette::Json value = jsonette::Json::parse_shared(
      std::string_view(reinterpret_cast<const char*>(frame->data()), frame->size()), frame, err,
      max_value_bytes_);
  if (!err.empty()) {
    failed_ = true;
    _notify_read_error(JsonError(0, "JSON_DECODE_ERROR", err));
    return;
  }
  _notify_data(std::move(value));
}

void JsonDecodeStream::_end() { _notify_end(); }

}  // namespace brelt
