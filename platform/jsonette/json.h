// An immutable JSON value. Copies share the value. Numbers keep 64-bit integer precision when
// they are integers and compare by value across integer and floating forms (3 == 3.0).
//
// A value is two words: null, booleans, numbers and empty strings, arrays and objects live in the
// value itself; any other string, array or object is one reference-counted heap block that copies
// share. The count is atomic, so copies of one value may be used and dropped on several threads.
//
// parse_shared() may leave a large array as the text of its items, which it then builds when it is
// read: a value that a consumer goes through one item at a time (consume_array_items) never holds
// more than one of them built. Such an array is an ordinary array to every other accessor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace jsonette {

class JsonParser;
class JsonCostScan;

class Json final {
 public:
  enum Type { NUL, NUMBER, BOOL, STRING, ARRAY, OBJECT };

  using array = std::vector<Json>;
  using object = std::map<std::string, Json>;

  // Deeper input is refused by parse(), so hostile text cannot exhaust the stack.
  static constexpr int kMaxParseDepth = 256;
  // parse() refuses text whose values would take more than this many bytes per byte of text (plus
  // kParseMemorySlack), so the parsed form of a message stays within a small multiple of its size.
  static constexpr size_t kParseMemoryFactor = 16;
  static constexpr size_t kParseMemorySlack = 64 * 1024;
  // parse_shared() leaves an array of at least this much text as the text of its items.
  static constexpr size_t kDeferredArrayBytes = 1024 * 1024;

  Json() noexcept;
  Json(std::nullptr_t) noexcept;
  Json(bool value);
  Json(int value);
  Json(long value);
  Json(long long value);
  Json(unsigned value);
  Json(double value);
  Json(const std::string& value);
  Json(std::string&& value);
  Json(const char* value);
  Json(std::string_view value);
  Json(const array& values);
  Json(array&& values);
  Json(const object& values);
  Json(object&& values);

  // Any map whose keys build strings and whose values build Json values.
  template <class M, std::enable_if_t<
                         std::is_constructible_v<std::string, decltype(std::declval<M>().begin()->first)> &&
                             std::is_constructible_v<Json, decltype(std::declval<M>().begin()->second)>,
                         int> = 0>
  Json(const M& m) : Json(object(m.begin(), m.end())) {}

  // Any sequence (vector, set, ...) of values that build Json values.
  template <class V,
            std::enable_if_t<std::is_constructible_v<Json, decltype(*std::declval<V>().begin())> &&
                                 !std::is_same_v<V, std::string> && !std::is_same_v<V, std::string_view> &&
                                 !std::is_same_v<V, array> && !std::is_same_v<V, object>,
                             int> = 0>
  Json(const V& v) : Json(array(v.begin(), v.end())) {}

  // Pointers other than text would otherwise silently convert to bool.
  Json(void*) = delete;

  Json(const Json& other) noexcept;
  Json(Json&& other) noexcept;
  Json& operator=(const Json& other) noexcept;
  Json& operator=(Json&& other) noexcept;
  ~Json();

  Type type() const { return type_; }
  bool is_null() const { return type() == NUL; }
  bool is_number() const { return type() == NUMBER; }
  bool is_bool() const { return type() == BOOL; }
  bool is_string() const { return type() == STRING; }
  bool is_array() const { return type() == ARRAY; }
  bool is_object() const { return type() == OBJECT; }
  // True for a number that was made or parsed as an integer.
  bool is_integer() const { return type_ == NUMBER && integral_; }

  // Content accessors: a value of another kind gives 0, false, "", [] or {}.
  double number_value() const;
  int int_value() const;
  int64_t int64_value() const;
  bool bool_value() const;
  const std::string& string_value() const;
  const array& array_items() const;
  const object& object_items() const;

  // The items of an array, or the members of an object, taken out of `value`, which is null
  // afterwards. When `value` held the only reference to them they are moved, not copied: the
  // caller can then release a large parsed value one item at a time as it goes through it. A value of
  // another kind gives [] or {}.
  static array take_array_items(Json&& value);
  static object take_object_items(Json&& value);
  // The items of an array handed to `each` one at a time, in order, taken out of `value`, which is
  // null afterwards. When `value` held the only reference each item is moved, and released once
  // `each` returns; an array that parse_shared() left as text builds each item as it hands it on
  // (whoever else holds it), so only one is built at a time. A value of another kind hands nothing.
  static void consume_array_items(Json&& value, const std::function<void(Json)>& each);
  // The number of items of an array, without building those left as text; 0 for another kind.
  size_t array_size() const;

  // Element of an array, or null when out of range or not an array.
  const Json& operator[](size_t i) const;
  // Member of an object, or null.
  const Json& operator[](const std::string& key) const;

  bool operator==(const Json& other) const;
  bool operator!=(const Json& other) const { return !(*this == other); }
  bool operator<(const Json& other) const;

  // Compact JSON text.
  std::string dump() const;
  void dump(std::string& out) const;

  // The value of `in`, with `err` cleared; or null with a non-empty `err`. Never throws. Besides
  // the bound relative to the text's size, the value and the parser's working memory together
  // never take more than `max_bytes`: larger input is refused as soon as it gets there.
  static Json parse(std::string_view in, std::string& err, size_t max_bytes = SIZE_MAX);
  // As parse(), for text that `owner` keeps alive and unchanged. An array of at least
  // kDeferredArrayBytes of text that is not inside another such array keeps `owner` and where each
  // of its items lies, and builds them only when they are read: so a large message costs little
  // more than its text until it is gone through, instead of several times its text at once. The
  // whole text is checked first, with parse()'s charges, so what is refused and the error (offset
  // included) are parse()'s; the check builds nothing, and text shorter than kDeferredArrayBytes is
  // simply parsed.
  static Json parse_shared(std::string_view in, std::shared_ptr<const void> owner, std::string& err,
                           size_t max_bytes = SIZE_MAX);

 private:
  struct Block;
  struct StringBlock;
  struct ArrayBlock;
  struct ObjectBlock;
  struct DeferredItems;
  friend class JsonParser;    // sizes the blocks it builds against its budget
  friend class JsonCostScan;  // and so does the scan, ahead of it

  // An array of the items that `items` locates in its text.
  explicit Json(std::unique_ptr<DeferredItems> items);

  bool has_block() const { return type_ >= STRING && block_ != nullptr; }
  void retain() const noexcept;
  void release() noexcept;

  Type type_ = NUL;
  bool integral_ = false;  // a NUMBER held in integer_ rather than number_
  union {
    int64_t integer_ = 0;
    double number_;
    bool boolean_;
    Block* block_;  // STRING, ARRAY, OBJECT; null for an empty one
  };
};

// Follows the text of one value as it arrives, in pieces, and tells as soon as the text so far is
// enough for Json::parse to refuse the whole for its nesting or its memory, without building
// anything: it counts what the values begun so far cost at least, as the parser charges them. So a
// frame that would be refused can be refused before the rest of it arrives. It checks no other
// syntax (parse() does), and never refuses text that parse() would take.
class JsonCostScan {
 public:
  // For a text of `text_size` bytes parsed with parse()'s `max_bytes`.
  JsonCostScan(size_t text_size, size_t max_bytes);

  // False once the text seen so far is enough to refuse; error() then says why, as parse() would.
  bool feed(std::string_view piece);
  const std::string& error() const { return error_; }

 private:
  bool charge(size_t cost);
  bool open_container(bool object);
  bool begin_value();

  size_t budget_;          // parse()'s bound relative to the text, on the values
  size_t ceiling_;         // its absolute one, on the values and its stack of array elements
  size_t spent_ = 0;       // at least what the values begun so far cost
  size_t stack_ = 0;       // elements of the open arrays the parser has put on its stack
  size_t stack_peak_ = 0;  // the most there were: the stack's room never shrinks
  size_t offset_ = 0;      // bytes seen
  std::string error_;
  // One entry per open container: true for an object; and the elements an open array has put
  // on the stack (its last one in progress not counted).
  std::vector<bool> open_;
  std::vector<size_t> stacked_;
  bool in_string_ = false;
  bool escaped_ = false;
  bool in_scalar_ = false;    // inside a number or a literal
  bool expect_key_ = false;   // inside an object, after '{' or ','
  bool empty_ = false;        // the innermost container has no element yet
};

}  // namespace jsonette
