// A text column whose value every copy of its row shares. A row is copied whole: an e-mail's
// conversation row keeps a snapshot of it, a stored row becomes a model object; and an e-mail's
// body may be tens of megabytes. The text a value holds never changes: setting a column gives the
// row a new text and leaves every copy with the one it had.
//
// A plain value, usable from any thread (the text is immutable, its count atomic).
#pragma once

#include <memory>
#include <string>
#include <utility>

namespace libkestrun::internal {

class SharedText {
 public:
  SharedText() = default;
  // Implicit, as a column of std::string is set: row.set_CONVERSATION(text).
  SharedText(std::string text)
      : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}

  const std::string& str() const { return text_ ? *text_ : empty(); }

  // Equal texts are equal values, whether or not they are shared.
  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.text_ == b.text_ || a.str() == b.str();
  }

 private:
  static const std::string& empty() {
    static const std::string* const none = new std::string();
    return *none;
  }

  std::shared_ptr<const std::string> text_;
};

// What a row's getter returns for a column of type T: the value itself, or a shared text's string.
template <class T>
struct ColumnValue {
  using type = T;
};
template <>
struct ColumnValue<SharedText> {
  using type = std::string;
};
template <class T>
using column_value_t = typename ColumnValue<T>::type;

template <class T>
const T& column_value(const T& value) {
  return value;
}
inline const std::string& column_value(const SharedText& value) { return value.str(); }

}  // namespace libkestrun::internal
