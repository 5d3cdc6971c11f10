/*
 * Checks a document against a table of field rules picked by document type and words the first
 * breach as text. Small builder functions fill the table; documentFault walks it in order, finds
 * each value in the document or in a nested object, and passes it to faultOf, which tests the JSON
 * type before the number. Throughout, an empty string means that no fault was found. Absent fields
 * pass, so the rules limit what a field may hold but do not require it to be there.
 */
#include "core/model/document_rules.h"

#include <initializer_list>
#include <limits>
#include <vector>

namespace libkestrun {
namespace {

// Bit: true or false, or 1 or 0: an e-mail's own documents carry its flags as integers, and the
// server passes on what a device sent.
enum class Kind { String, Integer, Boolean, Bit, Object };

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
// Larger revisions would not survive their column, which holds a double.
constexpr int64_t kLargestRevision = int64_t{1} << 53;

// One field: a key of the document, or of the object under `parent`.
struct FieldRule {
  const char* parent;  // null: a key of the document itself
  const char* key;
  Kind kind;
  int64_t min = 0;  // integers only
  int64_t max = 0;
  std::vector<int64_t> allowed = {};  // integers only; empty: any value in [min, max]
};

// The builders fix the kind and leave the members they do not name at their defaults, so a text,
// flag, bit or object rule has a zero range and an empty list.
FieldRule text(const char* key, const char* parent = nullptr) { return {parent, key, Kind::String}; }
FieldRule flag(const char* key) { return {nullptr, key, Kind::Boolean}; }
FieldRule bit(const char* key) { return {nullptr, key, Kind::Bit}; }
FieldRule object(const char* key, const char* parent = nullptr) { return {parent, key, Kind::Object}; }
// Both ends are allowed: 0 and 253402300799999 pass, while -1 and 253402300800000 are refused.
FieldRule time(const char* key, const char* parent = nullptr) {
  return {parent, key, Kind::Integer, 0, kLatestDocumentTime};
}
FieldRule number(const char* key, int64_t min, int64_t max, const char* parent = nullptr) {
  return {parent, key, Kind::Integer, min, max};
}
// The range is the whole 32-bit span, so the list alone decides within it. The values are copied
// into the rule's vector, so a braced list written in the table need not outlive the call.
FieldRule one_of(const char* key, std::initializer_list<int64_t> values, const char* parent = nullptr) {
  return {parent, key, Kind::Integer, kInt32Min, kInt32Max, values};
}

// Item states, snooze types, deferral types, send states, rule states and fields as the model
// defines them.
const std::initializer_list<int64_t> kItemStates = {0, 1, 2, 3, 4, 5, 6, 8, 9};
const std::initializer_list<int64_t> kDeferralTypes = {1, 2, 4};
const std::initializer_list<int64_t> kSnoozeTypes = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12};

struct TypeRules {
  const char* docType;
  std::vector<FieldRule> fields;
};

// Built on the first call and kept for the life of the process. Field order decides which fault is
// reported when a document has several. A nested object needs a rule of its own beside those of
// its members, since the member rules are skipped when the parent is not an object.
const std::vector<TypeRules>& allRules() {
  static const std::vector<TypeRules> rules = {
      {"item",
       {text("_id"), text("acct_id"), time("created_at"), one_of("deferral_type", kDeferralTypes),
        flag("loadedOnce"), text("list_id"), time("saved_at"), number("master_rev", 0, kLargestRevision),
        time("modified_at"), one_of("state", kItemStates), text("subject"),
        number("type", kInt32Min, kInt32Max), flag("defer_read"), object("deferral_data"),
        time("remind_at", "deferral_data"), one_of("snooze_type", kSnoozeTypes, "deferral_data"),
        object("auto_swipe")}},
      {"email",
       {text("_id"), text("acct_id"), text("full_conversation"), text("conversation"), text("p_id"),
        text("preview"), text("subject"), time("created_at"), time("saved_at"),
        one_of("send_state", {0, 1, 2, 3, 4}), number("send_failed", kInt32Min, kInt32Max), bit("is_html"),
        flag("loadedOnce"), bit("read"), bit("sent"), bit("starred")}},
      // An account list's own document carries "loadedOnce" as the integer 1, which is ignored.
      {"list", {text("_id"), text("acct_id"), text("name"), time("created_at"), time("saved_at")}},
      {"devicelist", {text("_id"), text("name")}},
      {"contact", {text("contactID"), text("address"), text("name")}},
      {"auto_swipe",
       {text("_id"), number("count", 0, kInt32Max), time("last_action"),
        number("state", kInt32Min, kInt32Max), text("user_id"), object("pattern"),
        one_of("key", {30, 31, 32}, "pattern"), text("value", "pattern"), text("aux", "pattern"),
        object("action"), one_of("state", kItemStates, "action"), object("deferral_data", "action"),
        one_of("deferral_type", kDeferralTypes, "action")}},
  };
  return rules;
}

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::String:
      return "a string";
    case Kind::Integer:
      return "an integer";
    case Kind::Boolean:
      return "true or false";
    case Kind::Bit:
      return "true, false, 0 or 1";
    case Kind::Object:
      return "an object";
  }
  return "";
}

const char* typeName(const json_t* value) {
  switch (json_typeof(value)) {
    case JSON_OBJECT:
      return "an object";
    case JSON_ARRAY:
      return "an array";
    case JSON_STRING:
      return "a string";
    case JSON_INTEGER:
      return "an integer";
    case JSON_REAL:
      return "a number with a fraction";
    case JSON_TRUE:
    case JSON_FALSE:
      return "a boolean";
    case JSON_NULL:
      return "null";
  }
  return "unknown";
}

bool hasKind(const json_t* value, Kind kind) {
  switch (kind) {
    case Kind::String:
      return json_is_string(value);
    // Jansson reads 5.0 as a real, not an integer, so it is refused here although its value is
    // whole.
    case Kind::Integer:
      return json_is_integer(value);
    case Kind::Boolean:
      return json_is_boolean(value);
    case Kind::Bit:
      // Lets any integer through; faultOf then narrows it to 0 or 1.
      return json_is_boolean(value) || json_is_integer(value);
    case Kind::Object:
      return json_is_object(value);
  }
  return false;
}

// Gives "0 to 2147483647" for a plain range and "one of 1 2 4" for a list.
std::string allowedText(const FieldRule& rule) {
  if (rule.allowed.empty()) return std::to_string(rule.min) + " to " + std::to_string(rule.max);
  std::string values = "one of";
  for (int64_t value : rule.allowed) values += " " + std::to_string(value);
  return values;
}

// The type is tested first, because json_integer_value would turn a string into 0, which could
// then pass as a valid number.
std::string faultOf(const FieldRule& rule, const json_t* value) {
  if (!hasKind(value, rule.kind)) return std::string(typeName(value)) + ", not " + kindName(rule.kind);
  const int64_t number = json_integer_value(value);  // 0 for any other type
  // Bits are settled before the range test, since their rules leave min and max at 0 and a 1 would
  // fail it. A 2 yields "2, not true, false, 0 or 1".
  if (rule.kind == Kind::Bit) {
    const bool fits = !json_is_integer(value) || number == 0 || number == 1;
    return fits ? "" : std::to_string(number) + ", not " + kindName(rule.kind);
  }
  if (rule.kind != Kind::Integer) return "";
  bool fits = number >= rule.min && number <= rule.max;
  // A listed field must also match one of its values: item state 7 lies within the range but is
  // missing from the list, so it is refused.
  if (fits && !rule.allowed.empty()) {
    fits = false;
    for (int64_t allowed : rule.allowed) fits = fits || allowed == number;
  }
  return fits ? "" : std::to_string(number) + ", not " + allowedText(rule);
}

}  // namespace

// The type name must match exactly. A document that is not a JSON object yields no fault, because
// every lookup in it returns null.
std::string documentFault(const json_t* document, const std::string& docType) {
  for (const TypeRules& type : allRules()) {
    if (docType != type.docType) continue;
    for (const FieldRule& rule : type.fields) {
      const json_t* holder = document;
      if (rule.parent != nullptr) {
        holder = json_object_get(document, rule.parent);
        if (!json_is_object(holder)) continue;  // an absent parent, or one its own rule refuses
      }
      const json_t* value = json_object_get(holder, rule.key);
      if (value == nullptr || json_is_null(value)) continue;
      const std::string fault = faultOf(rule, value);
      if (fault.empty()) continue;
      // A nested field is named with its parent: a pattern key of 33 gives "pattern"."key" is 33,
      // not one of 30 31 32, with the quotes included.
      const std::string field = rule.parent ? "\"" + std::string(rule.parent) + "\".\"" + rule.key + "\""
                                            : "\"" + std::string(rule.key) + "\"";
      return field + " is " + fault;
    }
    return "";
  }
  return "";
}

}  // namespace libkestrun
