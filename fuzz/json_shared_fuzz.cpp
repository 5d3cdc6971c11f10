// Json::parse_shared() against Json::parse() on the same text: both refuse it with the same error,
// or both take it and give equal values that dump alike; and every array of the shared value
// counts, hands on one at a time, and reads the same items.
//
// parse_shared() leaves only arrays of at least Json::kDeferredArrayBytes of text as text, which no
// fuzzer's input reaches: the text is the input with spaces put after some of its '[', so that the
// arrays they open end a little short of that size, at it, or past it.
//
// Input: one byte, whose low four bits say which of the first four '[' are padded and whose high
// four the ceiling of both parses (none, or 4 KiB and as many 256 KiB as its top three bits say);
// then for each padded '[' one byte, how far short of that size its spaces stop; then the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "jsonette/json.h"

namespace {

using jsonette::Json;

void check(bool ok) {
  if (!ok) std::abort();
}

// Every array in `value`, read each way it can be.
void check_arrays(const Json& value) {
  if (value.is_object()) {
    for (const auto& member : value.object_items()) check_arrays(member.second);
    return;
  }
  if (!value.is_array()) return;
  const size_t size = value.array_size();
  std::vector<Json> handed;
  Json::consume_array_items(Json(value), [&](Json item) { handed.push_back(std::move(item)); });
  check(handed.size() == size);
  const Json::array& items = value.array_items();
  check(items.size() == size);
  for (size_t i = 0; i < size; ++i) check(handed[i] == items[i] && &value[i] == &items[i]);
  check(Json::take_array_items(Json(value)) == items);
  for (const Json& item : items) check_arrays(item);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* const end = data + size;
  if (data == end) return 0;
  const uint8_t choice = *data++;
  const size_t ceiling = choice & 0x10 ? (static_cast<size_t>(choice >> 5) << 18) + 4096 : SIZE_MAX;
  std::vector<size_t> short_by;
  for (int i = 0; i < 4; ++i) {
    if (!(choice & (1 << i))) continue;
    if (data == end) return 0;
    short_by.push_back(*data++);
  }
  const std::string raw(reinterpret_cast<const char*>(data), static_cast<size_t>(end - data));

  auto text = std::make_shared<std::string>();
  size_t opened = 0;
  for (char c : raw) {
    *text += c;
    if (c != '[') continue;
    if (opened < 4 && choice & (1 << opened)) {
      text->append(Json::kDeferredArrayBytes - short_by.front(), ' ');
      short_by.erase(short_by.begin());
    }
    ++opened;
  }

  std::string err, shared_err;
  const Json value = Json::parse(*text, err, ceiling);
  const Json shared = Json::parse_shared(*text, text, shared_err, ceiling);
  check(err == shared_err);
  if (!err.empty()) return 0;
  check_arrays(shared);
  check(shared == value && value == shared);
  check(shared.dump() == value.dump());
  return 0;
}
