#include "jsonette/json.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <system_error>

#include "glyphet/utf8.h"

namespace jsonette {

// The heap block of a non-empty string, array or object. It has no virtual destructor: release()
// knows the kind from the value that drops the last reference.
struct Json::Block {
  std::atomic<uint32_t> refs{1};
};
struct Json::StringBlock : Json::Block {
  explicit StringBlock(std::string&& t) : text(std::move(t)) {}
  std::string text;
};
// The items of an array that parse_shared() left as text: where each lies in the text, which
// `owner` keeps alive. The text was checked whole before, so each item builds.
struct Json::DeferredItems {
  struct Span {
    size_t begin;
    size_t end;
  };
  std::shared_ptr<const void> owner;
  const char* text = nullptr;
  std::vector<Span> spans;
  std::once_flag built;  // array_items() builds them all, once, into the block's items

  Json item(size_t i) const;
};
struct Json::ArrayBlock : Json::Block {
  explicit ArrayBlock(array&& a) : items(std::move(a)) {}
  explicit ArrayBlock(std::unique_ptr<DeferredItems> d) : deferred(std::move(d)) {}
  array items;                              // for a deferred array, empty until array_items()
  std::unique_ptr<DeferredItems> deferred;  // null for an array built whole
};
struct Json::ObjectBlock : Json::Block {
  explicit ObjectBlock(object&& o) : members(std::move(o)) {}
  object members;
};

namespace {

const std::string& empty_string() {
  static const std::string s;
  return s;
}
const Json::array& empty_array() {
  static const Json::array a;
  return a;
}
const Json::object& empty_object() {
  static const Json::object o;
  return o;
}
const Json& null_json() {
  static const Json j;
  return j;
}

// Compares an integer with a double by value, exactly (no rounding of the integer).
int compare_int_double(int64_t i, double d) {
  if (std::isnan(d)) return -1;
  if (d >= 9223372036854775808.0) return -1;
  if (d < -9223372036854775808.0) return 1;
  double t = std::trunc(d);
  int64_t di = static_cast<int64_t>(t);
  if (i < di) return -1;
  if (i > di) return 1;
  if (d > t) return -1;
  if (d < t) return 1;
  return 0;
}

void dump_string(const std::string& s, std::string& out) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    // Plain runs go out in one append.
    const char* run = p;
    while (p < end && static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != '\\') ++p;
    out.append(run, p);
    if (p == end) break;
    unsigned char c = static_cast<unsigned char>(*p++);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escape, sizeof escape);
      }
    }
  }
  out += '"';
}

// A byte of the input as an error message may show it: printable ASCII as itself, anything else
// as \xNN, so text from a peer cannot put control bytes into a log line.
std::string describe_byte(char c) {
  static const char kHex[] = "0123456789abcdef";
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7F) return std::string(1, c);
  return std::string{'\\', 'x', kHex[u >> 4], kHex[u & 0xF]};
}

// What libstdc++ keeps in the string object itself; longer text takes a heap buffer.
constexpr size_t kInlineText = 15;
// A map node: the tree links and colour next to the key and the value.
constexpr size_t kMemberCost = sizeof(std::string) + 32;

}  // namespace

// Recursive-descent parser. Elements of the arrays being parsed wait on one shared stack and move
// into an array of exactly their number when it closes, so no array grows by reallocation. Every
// value built is charged to a budget of bytes, and together with the stack's capacity to an
// absolute ceiling.
//
// check_document() goes through the text with the same charges and refusals and builds nothing:
// the place of each array element goes on the stack instead of the element, so that the stack
// grows, and is weighed, as it would. It records the large arrays, which a parse_document() that
// is given them then leaves as text.
class JsonParser {
 public:
  using Span = Json::DeferredItems::Span;
  static_assert(sizeof(Span) == sizeof(Json), "the places on the stack are weighed as elements");

  // An array left as text: where it lies, and where its items lie.
  struct Deferred {
    Span text;
    std::vector<Span> items;
  };

  JsonParser(std::string_view in, std::string& err, size_t ceiling, size_t budget)
      : in_(in), err_(err), budget_(budget), ceiling_(ceiling) {}

  // What parse() charges `in` against: a budget fixed by the size of the text.
  static size_t budget_for(std::string_view in) {
    return in.size() * Json::kParseMemoryFactor + Json::kParseMemorySlack;
  }

  Json parse_document() {
    Json v = parse_value(0);
    if (!failed_) {
      skip_space();
      if (pos_ != in_.size()) fail("unexpected trailing text");
    }
    return failed_ ? Json() : v;
  }

  // False, with the error set, where parse_document() would fail. Otherwise the arrays of at least
  // `min_bytes` of text that are not inside another such one, in the order they begin.
  bool check_document(size_t min_bytes, std::vector<Deferred>& found) {
    building_ = false;
    min_deferred_ = min_bytes;
    parse_document();
    found = std::move(deferred_);
    return !failed_;
  }

  // The value, with the arrays that check_document() found in the same text left as text that
  // `owner` keeps alive.
  Json parse_document(std::vector<Deferred> deferred, std::shared_ptr<const void> owner) {
    deferred_ = std::move(deferred);
    owner_ = std::move(owner);
    return parse_document();
  }

 private:
  static size_t text_cost(size_t length) { return length > kInlineText ? length + 1 : 0; }

  Json fail(const std::string& what) {
    if (!failed_) err_ = what + " at offset " + std::to_string(pos_);
    failed_ = true;
    return Json();
  }

  // Charges `cost` bytes; false (and the error set) when the budget or the ceiling is spent.
  bool charge(size_t cost) {
    if (cost > budget_) {
      fail("parsed value too large for its text (more than " + std::to_string(Json::kParseMemoryFactor) +
           " bytes per byte)");
      return false;
    }
    budget_ -= cost;
    spent_ += cost;
    return within_ceiling(stack_capacity());
  }

  size_t stack_size() const { return building_ ? stack_.size() : places_.size(); }
  size_t stack_capacity() const { return building_ ? stack_.capacity() : places_.capacity(); }

  bool within_ceiling(size_t stack_capacity) {
    if (spent_ <= ceiling_ && stack_capacity * sizeof(Json) <= ceiling_ - spent_) return true;
    fail("parsed value larger than " + std::to_string(ceiling_) + " bytes");
    return false;
  }

  // Room for one more element on the stack, grown here (doubling) so that its growth is weighed
  // against the ceiling before it is allocated.
  bool make_stack_room() {
    if (stack_size() < stack_capacity()) return true;
    const size_t grown = std::max<size_t>(16, stack_capacity() * 2);
    if (!within_ceiling(grown)) return false;
    if (building_) {
      stack_.reserve(grown);
    } else {
      places_.reserve(grown);
    }
    return true;
  }

  static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  void skip_space() {
    while (pos_ < in_.size() && is_space(in_[pos_])) ++pos_;
  }

  bool consume(std::string_view word) {
    if (in_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  Json parse_value(int depth) {
    if (depth > Json::kMaxParseDepth) return fail("nesting too deep");
    skip_space();
    if (pos_ >= in_.size()) return fail("unexpected end of input");
    if (!charge(sizeof(Json))) return Json();
    char c = in_[pos_];
    if (c == '{') return parse_object(depth);
    if (c == '[') return parse_array(depth);
    if (c == '"') {
      std::string s;
      std::string& text = building_ ? s : scratch_;
      text.clear();
      if (!parse_string(text)) return Json();
      if (!text.empty() && !charge(sizeof(Json::StringBlock) + text_cost(text.size()))) return Json();
      return Json(std::move(s));
    }
    if (c == '-' || (c >= '0' && c <= '9')) return parse_number();
    if (consume("true")) return Json(true);
    if (consume("false")) return Json(false);
    if (consume("null")) return Json();
    return fail("unexpected character '" + describe_byte(c) + "'");
  }

  Json parse_object(int depth) {
    ++pos_;
    Json::object members;
    skip_space();
    if (pos_ < in_.size() && in_[pos_] == '}') {
      ++pos_;
      return Json(std::move(members));
    }
    if (!charge(sizeof(Json::ObjectBlock))) return Json();
    for (;;) {
      skip_space();
      if (pos_ >= in_.size() || in_[pos_] != '"') return fail("expected member name");
      std::string key;
      std::string& name = building_ ? key : scratch_;
      name.clear();
      if (!parse_string(name)) return Json();
      if (!charge(kMemberCost + text_cost(name.size()))) return Json();
      skip_space();
      if (pos_ >= in_.size() || in_[pos_] != ':') return fail("expected ':'");
      ++pos_;
      Json value = parse_value(depth + 1);
      if (failed_) return Json();
      // Members usually come sorted; the hint makes those inserts constant time. A repeated name
      // keeps its last value.
      if (building_) members.insert_or_assign(members.end(), std::move(key), std::move(value));
      skip_space();
      if (pos_ >= in_.size()) return fail("unexpected end of input in object");
      if (in_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (in_[pos_] == '}') {
        ++pos_;
        return Json(std::move(members));
      }
      return fail("expected ',' or '}'");
    }
  }

  Json parse_array(int depth) {
    const size_t begin = pos_;
    if (building_ && next_deferred_ < deferred_.size() && deferred_[next_deferred_].text.begin == begin) {
      return take_deferred();
    }
    ++pos_;
    skip_space();
    if (pos_ < in_.size() && in_[pos_] == ']') {
      ++pos_;
      return Json(Json::array());
    }
    if (!charge(sizeof(Json::ArrayBlock))) return Json();
    const size_t start = stack_size();
    for (;;) {
      // Where the element begins; parse_value() skips the space itself, so that its errors keep
      // their offsets.
      size_t item = pos_;
      while (item < in_.size() && is_space(in_[item])) ++item;
      Json element = parse_value(depth + 1);
      if (failed_ || !make_stack_room()) return Json();
      if (building_) {
        stack_.push_back(std::move(element));
      } else {
        places_.push_back({item, pos_});
      }
      skip_space();
      if (pos_ >= in_.size()) return fail("unexpected end of input in array");
      if (in_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (in_[pos_] == ']') {
        ++pos_;
        break;
      }
      return fail("expected ',' or ']'");
    }
    if (!building_) {
      record_array({begin, pos_}, start);
      return Json();
    }
    auto first = stack_.begin() + static_cast<std::ptrdiff_t>(start);
    Json::array items(std::make_move_iterator(first), std::make_move_iterator(stack_.end()));
    stack_.erase(first, stack_.end());
    return Json(std::move(items));
  }

  // Checking: a large array that closed at the end of `text`, whose items' places are on the stack
  // from `start`, is recorded in place of those recorded inside it.
  void record_array(Span text, size_t start) {
    auto first = places_.begin() + static_cast<std::ptrdiff_t>(start);
    if (text.end - text.begin >= min_deferred_) {
      while (!deferred_.empty() && deferred_.back().text.begin > text.begin) deferred_.pop_back();
      deferred_.push_back({text, std::vector<Span>(first, places_.end())});
    }
    places_.erase(first, places_.end());
  }

  // Building: the array that begins here, left as text.
  Json take_deferred() {
    Deferred& found = deferred_[next_deferred_++];
    pos_ = found.text.end;
    auto items = std::make_unique<Json::DeferredItems>();
    items->owner = owner_;
    items->text = in_.data();
    items->spans = std::move(found.items);
    return Json(std::move(items));
  }

  bool parse_hex4(uint32_t& out) {
    if (pos_ + 4 > in_.size()) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      char c = in_[pos_++];
      out <<= 4;
      if (c >= '0' && c <= '9')
        out |= c - '0';
      else if (c >= 'a' && c <= 'f')
        out |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        out |= c - 'A' + 10;
      else
        return false;
    }
    return true;
  }

  static bool plain(char c) { return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\'; }

  bool parse_string(std::string& out) {
    ++pos_;  // opening quote
    // Most strings have no escape: they are copied in one piece, into a buffer of their size.
    size_t end = pos_;
    while (end < in_.size() && plain(in_[end])) ++end;
    if (end < in_.size() && in_[end] == '"') {
      out.assign(in_.data() + pos_, end - pos_);
      pos_ = end + 1;
      return true;
    }
    for (;;) {
      size_t run = pos_;
      while (pos_ < in_.size() && plain(in_[pos_])) ++pos_;
      out.append(in_.data() + run, pos_ - run);
      if (pos_ >= in_.size()) return fail("unterminated string"), false;
      char c = in_[pos_++];
      if (c == '"') return true;
      if (c != '\\') return fail("control character in string"), false;
      if (pos_ >= in_.size()) return fail("unterminated escape"), false;
      char e = in_[pos_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t cp;
          if (!parse_hex4(cp)) return fail("bad \\u escape"), false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low;
            if (!consume("\\u") || !parse_hex4(low) || low < 0xDC00 || low > 0xDFFF)
              return fail("unpaired surrogate"), false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return fail("unpaired surrogate"), false;
          }
          glyphet::utf8_encode(cp, out);
          break;
        }
        default:
          return fail("bad escape"), false;
      }
    }
  }

  Json parse_number() {
    size_t start = pos_;
    bool integral = true;
    if (in_[pos_] == '-') ++pos_;
    auto digits = [&] {
      size_t s = pos_;
      while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') ++pos_;
      return pos_ - s;
    };
    if (pos_ < in_.size() && in_[pos_] == '0') {
      ++pos_;
    } else if (digits() == 0) {
      return fail("bad number");
    }
    if (pos_ < in_.size() && in_[pos_] == '.') {
      integral = false;
      ++pos_;
      if (digits() == 0) return fail("bad number");
    }
    if (pos_ < in_.size() && (in_[pos_] == 'e' || in_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (pos_ < in_.size() && (in_[pos_] == '+' || in_[pos_] == '-')) ++pos_;
      if (digits() == 0) return fail("bad number");
    }
    const char* first = in_.data() + start;
    const char* last = in_.data() + pos_;
    if (integral) {
      int64_t v;
      auto [ptr, ec] = std::from_chars(first, last, v);
      if (ec == std::errc() && ptr == last) return Json(static_cast<long long>(v));
      // Out of 64-bit range: keep the magnitude as a double rather than clamping silently.
    }
    double d;
    auto [ptr, ec] = std::from_chars(first, last, d);
    if (ec == std::errc::result_out_of_range) {
      // Underflow reads as the nearest double (0 or a subnormal), as strtod gives it.
      d = std::strtod(std::string(first, last).c_str(), nullptr);
    } else if (ec != std::errc() || ptr != last) {
      return fail("bad number");
    }
    // An overflow would come back as infinity, which has no JSON text: the value could not be
    // written out again.
    if (!std::isfinite(d)) return fail("number out of range");
    return Json(d);
  }

  std::string_view in_;
  std::string& err_;
  size_t pos_ = 0;
  bool failed_ = false;
  size_t budget_;
  const size_t ceiling_;
  size_t spent_ = 0;
  std::vector<Json> stack_;  // elements of the open arrays, innermost last

  bool building_ = true;
  // Checking: the places of the elements of the open arrays, as stack_ would hold the elements;
  // and the text of the string being read, in one buffer reused.
  std::vector<Span> places_;
  std::string scratch_;
  size_t min_deferred_ = SIZE_MAX;
  // The large arrays: found while checking; taken, in order, while building.
  std::vector<Deferred> deferred_;
  size_t next_deferred_ = 0;
  std::shared_ptr<const void> owner_;
};

// The text was checked whole, and its charges made, before: an item is built without a budget.
Json Json::DeferredItems::item(size_t i) const {
  const std::string_view in(text + spans[i].begin, spans[i].end - spans[i].begin);
  std::string err;
  return JsonParser(in, err, SIZE_MAX, SIZE_MAX).parse_document();
}

JsonCostScan::JsonCostScan(size_t text_size, size_t max_bytes)
    : budget_(text_size * Json::kParseMemoryFactor + Json::kParseMemorySlack), ceiling_(max_bytes) {}

// As the parser judges every charge: the values against both bounds, and with the room its stack
// has taken against the ceiling.
bool JsonCostScan::charge(size_t cost) {
  spent_ += cost;
  if (spent_ > budget_) {
    error_ = "parsed value too large for its text (more than " + std::to_string(Json::kParseMemoryFactor) +
             " bytes per byte) at offset " + std::to_string(offset_);
    return false;
  }
  if (spent_ <= ceiling_ && stack_peak_ * sizeof(Json) <= ceiling_ - spent_) return true;
  error_ =
      "parsed value larger than " + std::to_string(ceiling_) + " bytes at offset " + std::to_string(offset_);
  return false;
}

// The parser charges a value when it begins, and a container's block with its first element.
bool JsonCostScan::begin_value() {
  if (!open_.empty() && empty_) {
    empty_ = false;
    if (!charge(open_.back() ? sizeof(Json::ObjectBlock) : sizeof(Json::ArrayBlock))) return false;
  }
  return charge(sizeof(Json));
}

bool JsonCostScan::open_container(bool object) {
  if (!begin_value()) return false;
  // The parser refuses a value inside more than kMaxParseDepth containers.
  if (open_.size() > static_cast<size_t>(Json::kMaxParseDepth)) {
    error_ = "nesting too deep at offset " + std::to_string(offset_);
    return false;
  }
  open_.push_back(object);
  stacked_.push_back(0);
  empty_ = true;
  expect_key_ = object;
  return true;
}

bool JsonCostScan::feed(std::string_view piece) {
  if (!error_.empty()) return false;
  const char* p = piece.data();
  const char* const end = p + piece.size();
  while (p < end) {
    if (in_string_) {
      // Text costs nothing here: only its end matters, so runs of plain text are skipped whole.
      if (escaped_) {
        escaped_ = false;
        ++offset_;
        ++p;
        continue;
      }
      const char* stop = p;
      while (stop < end && *stop != '"' && *stop != '\\') ++stop;
      offset_ += static_cast<size_t>(stop - p);
      p = stop;
      if (p == end) break;
      escaped_ = *p == '\\';
      in_string_ = *p != '"';
      ++offset_;
      ++p;
      continue;
    }
    const char c = *p++;
    ++offset_;
    const bool scalar_char = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '+' ||
                             c == '.' || c == 'E';
    if (in_scalar_ && scalar_char) continue;
    in_scalar_ = false;
    switch (c) {
      case '"':
        in_string_ = true;
        if (expect_key_) {
          expect_key_ = false;
          if (empty_) {
            empty_ = false;
            if (!charge(sizeof(Json::ObjectBlock))) return false;
          }
          if (!charge(kMemberCost)) return false;
        } else if (!begin_value()) {
          return false;
        }
        break;
      case '[':
      case '{':
        if (!open_container(c == '{')) return false;
        break;
      case ']':
      case '}':
        if (!open_.empty()) {
          stack_ -= stacked_.back();
          stacked_.pop_back();
          open_.pop_back();
        }
        empty_ = false;
        expect_key_ = false;
        break;
      case ',':
        expect_key_ = !open_.empty() && open_.back();
        // The element before it is on the parser's stack now.
        if (!open_.empty() && !open_.back()) {
          ++stacked_.back();
          stack_peak_ = std::max(stack_peak_, ++stack_);
        }
        break;
      case ':':
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        break;
      default:
        if (!scalar_char) break;  // not JSON: parse() says so
        in_scalar_ = true;
        if (!begin_value()) return false;
    }
  }
  return true;
}

Json::Json() noexcept = default;
Json::Json(std::nullptr_t) noexcept {}
// The whole word is set first, so copies of a boolean copy no undefined bytes.
Json::Json(bool value) : type_(BOOL), integer_(0) { boolean_ = value; }
Json::Json(int value) : Json(static_cast<long long>(value)) {}
Json::Json(long value) : Json(static_cast<long long>(value)) {}
Json::Json(long long value) : type_(NUMBER), integral_(true), integer_(value) {}
Json::Json(unsigned value) : Json(static_cast<long long>(value)) {}
Json::Json(double value) : type_(NUMBER), number_(value) {}
Json::Json(const std::string& value) : Json(std::string(value)) {}
Json::Json(std::string&& value) : type_(STRING), block_(nullptr) {
  if (!value.empty()) block_ = new StringBlock(std::move(value));
}
Json::Json(const char* value) : Json(std::string(value ? value : "")) {}
Json::Json(std::string_view value) : Json(std::string(value)) {}
Json::Json(const array& values) : Json(array(values)) {}
Json::Json(array&& values) : type_(ARRAY), block_(nullptr) {
  if (!values.empty()) block_ = new ArrayBlock(std::move(values));
}
Json::Json(const object& values) : Json(object(values)) {}
Json::Json(object&& values) : type_(OBJECT), block_(nullptr) {
  if (!values.empty()) block_ = new ObjectBlock(std::move(values));
}

Json::Json(std::unique_ptr<DeferredItems> items) : type_(ARRAY), block_(new ArrayBlock(std::move(items))) {}

Json::Json(const Json& other) noexcept
    : type_(other.type_), integral_(other.integral_), integer_(other.integer_) {
  retain();
}

Json::Json(Json&& other) noexcept : type_(other.type_), integral_(other.integral_), integer_(other.integer_) {
  other.type_ = NUL;
  other.integral_ = false;
  other.integer_ = 0;
}

// Through a copy: `other` may be this value, or a part of it (`v = v[0]`) that release() frees.
Json& Json::operator=(const Json& other) noexcept { return *this = Json(other); }

Json& Json::operator=(Json&& other) noexcept {
  if (this == &other) return *this;
  release();
  type_ = other.type_;
  integral_ = other.integral_;
  integer_ = other.integer_;
  other.type_ = NUL;
  other.integral_ = false;
  other.integer_ = 0;
  return *this;
}

Json::~Json() { release(); }

void Json::retain() const noexcept {
  if (has_block()) block_->refs.fetch_add(1, std::memory_order_relaxed);
}

void Json::release() noexcept {
  if (!has_block() || block_->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  switch (type_) {
    case STRING:
      delete static_cast<StringBlock*>(block_);
      break;
    case ARRAY:
      delete static_cast<ArrayBlock*>(block_);
      break;
    case OBJECT:
      delete static_cast<ObjectBlock*>(block_);
      break;
    default:
      break;
  }
  block_ = nullptr;
}

double Json::number_value() const {
  if (type_ != NUMBER) return 0;
  return integral_ ? static_cast<double>(integer_) : number_;
}

// Out-of-range values saturate: a plain cast of a large double is undefined behaviour.
int Json::int_value() const {
  int64_t v = int64_value();
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

int64_t Json::int64_value() const {
  if (type_ != NUMBER) return 0;
  if (integral_) return integer_;
  double d = number_;
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (d < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

bool Json::bool_value() const { return type_ == BOOL && boolean_; }

const std::string& Json::string_value() const {
  return type_ == STRING && block_ ? static_cast<const StringBlock*>(block_)->text : empty_string();
}

// Items left as text are built once, for every holder: the block is shared, not the value.
const Json::array& Json::array_items() const {
  if (type_ != ARRAY || block_ == nullptr) return empty_array();
  auto* block = static_cast<ArrayBlock*>(block_);
  if (block->deferred) {
    // Built apart and moved in whole: a build that throws (out of memory) leaves no items behind
    // for the next call, which builds again.
    std::call_once(block->deferred->built, [block] {
      const DeferredItems& deferred = *block->deferred;
      array items;
      items.reserve(deferred.spans.size());
      for (size_t i = 0; i < deferred.spans.size(); ++i) items.push_back(deferred.item(i));
      block->items = std::move(items);
    });
  }
  return block->items;
}

size_t Json::array_size() const {
  if (type_ != ARRAY || block_ == nullptr) return 0;
  const auto* block = static_cast<const ArrayBlock*>(block_);
  return block->deferred ? block->deferred->spans.size() : block->items.size();
}

const Json::object& Json::object_items() const {
  return type_ == OBJECT && block_ ? static_cast<const ObjectBlock*>(block_)->members : empty_object();
}

Json::array Json::take_array_items(Json&& value) {
  Json held = std::move(value);
  if (held.type_ != ARRAY || held.block_ == nullptr) return {};
  auto* block = static_cast<ArrayBlock*>(held.block_);
  const array& items = held.array_items();
  // A count of one cannot rise under us: no other holder is left to copy the value.
  if (block->refs.load(std::memory_order_acquire) == 1) return std::move(block->items);
  return items;
}

// Items left as text are built from it even when array_items() has built them: the text never
// changes, while the built items may be read by other holders meanwhile.
void Json::consume_array_items(Json&& value, const std::function<void(Json)>& each) {
  Json held = std::move(value);
  if (held.type_ != ARRAY || held.block_ == nullptr) return;
  auto* block = static_cast<ArrayBlock*>(held.block_);
  if (block->deferred) {
    for (size_t i = 0; i < block->deferred->spans.size(); ++i) each(block->deferred->item(i));
  } else if (block->refs.load(std::memory_order_acquire) == 1) {
    for (Json& item : block->items) each(std::move(item));
  } else {
    for (const Json& item : block->items) each(item);
  }
}

Json::object Json::take_object_items(Json&& value) {
  Json held = std::move(value);
  if (held.type_ != OBJECT || held.block_ == nullptr) return {};
  auto* block = static_cast<ObjectBlock*>(held.block_);
  if (block->refs.load(std::memory_order_acquire) == 1) return std::move(block->members);
  return block->members;
}

const Json& Json::operator[](size_t i) const {
  const array& items = array_items();
  return i < items.size() ? items[i] : null_json();
}

const Json& Json::operator[](const std::string& key) const {
  const object& members = object_items();
  auto it = members.find(key);
  return it == members.end() ? null_json() : it->second;
}

namespace {

int compare_numbers(const Json& a, const Json& b) {
  if (a.is_integer() && b.is_integer()) {
    int64_t x = a.int64_value(), y = b.int64_value();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (a.is_integer()) return compare_int_double(a.int64_value(), b.number_value());
  if (b.is_integer()) return -compare_int_double(b.int64_value(), a.number_value());
  double x = a.number_value(), y = b.number_value();
  // NaN would otherwise equal every double; it sorts above them, as compare_int_double puts it.
  if (std::isnan(x) || std::isnan(y))
    return static_cast<int>(std::isnan(x)) - static_cast<int>(std::isnan(y));
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

bool Json::operator==(const Json& other) const {
  if (type_ != other.type_) return false;
  switch (type_) {
    case NUL:
      return true;
    case BOOL:
      return boolean_ == other.boolean_;
    case NUMBER:
      return compare_numbers(*this, other) == 0;
    case STRING:
      return block_ == other.block_ || string_value() == other.string_value();
    case ARRAY:
      return block_ == other.block_ || array_items() == other.array_items();
    case OBJECT:
      return block_ == other.block_ || object_items() == other.object_items();
  }
  return false;
}

bool Json::operator<(const Json& other) const {
  if (type_ != other.type_) return type_ < other.type_;
  switch (type_) {
    case NUL:
      return false;
    case BOOL:
      return boolean_ < other.boolean_;
    case NUMBER:
      return compare_numbers(*this, other) < 0;
    case STRING:
      return block_ != other.block_ && string_value() < other.string_value();
    case ARRAY:
      return block_ != other.block_ && array_items() < other.array_items();
    case OBJECT:
      return block_ != other.block_ && object_items() < other.object_items();
  }
  return false;
}

std::string Json::dump() const {
  std::string out;
  dump(out);
  return out;
}

void Json::dump(std::string& out) const {
  switch (type_) {
    case NUL:
      out += "null";
      return;
    case BOOL:
      out += boolean_ ? "true" : "false";
      return;
    case NUMBER: {
      // JSON has no text for infinities or NaN.
      if (!integral_ && !std::isfinite(number_)) {
        out += "null";
        return;
      }
      // Doubles take the shortest text that reads back as the same value: 0.1 stays "0.1".
      char buf[32];
      auto result = integral_ ? std::to_chars(buf, buf + sizeof buf, integer_)
                              : std::to_chars(buf, buf + sizeof buf, number_);
      out.append(buf, result.ptr);
      // "-0" would read back as the integer 0 and lose the sign, and whole numbers past the 64-bit
      // range written as digits alone are integers that strict readers refuse.
      const bool digits_only =
          std::find_if(buf, result.ptr, [](char c) { return c == '.' || c == 'e'; }) == result.ptr;
      if (!integral_ && digits_only &&
          ((number_ == 0 && std::signbit(number_)) || std::fabs(number_) >= 0x1p63)) {
        out += ".0";
      }
      return;
    }
    case STRING:
      dump_string(string_value(), out);
      return;
    case ARRAY: {
      out += '[';
      bool first = true;
      for (const Json& item : array_items()) {
        if (!first) out += ',';
        first = false;
        item.dump(out);
      }
      out += ']';
      return;
    }
    case OBJECT: {
      out += '{';
      bool first = true;
      for (const auto& [key, value] : object_items()) {
        if (!first) out += ',';
        first = false;
        dump_string(key, out);
        out += ':';
        value.dump(out);
      }
      out += '}';
      return;
    }
  }
}

Json Json::parse(std::string_view in, std::string& err, size_t max_bytes) {
  err.clear();
  return JsonParser(in, err, max_bytes, JsonParser::budget_for(in)).parse_document();
}

Json Json::parse_shared(std::string_view in, std::shared_ptr<const void> owner, std::string& err,
                        size_t max_bytes) {
  if (in.size() < kDeferredArrayBytes) return parse(in, err, max_bytes);
  err.clear();
  std::vector<JsonParser::Deferred> deferred;
  if (!JsonParser(in, err, max_bytes, JsonParser::budget_for(in))
           .check_document(kDeferredArrayBytes, deferred)) {
    return Json();
  }
  // Within what the check charged, so it cannot fail.
  return JsonParser(in, err, max_bytes, JsonParser::budget_for(in))
      .parse_document(std::move(deferred), std::move(owner));
}

}  // namespace jsonette
