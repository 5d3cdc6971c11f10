/*
 * Builds log records for a replaceable process-wide sink, and describes the exception being
 * handled. Writing checks the level first, so a dropped record costs no path trimming or clock
 * reading. The minimum level is atomic because any thread may read it while another changes it.
 */
#include "ui/kit/log.h"

#include <cxxabi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "ui/kit/process_slot.h"

namespace kui {

namespace {

class StandardErrorSink : public LogSink {
 public:
  void write(const LogRecord& record) override {
    // Indexed by LogLevel's numeric value, so the order must match the enum: kWarning is 2,
    // "warning".
    static const char* const kLevels[] = {"debug", "info", "warning", "error"};
    // One call per record: stdio locks the stream, so lines of several threads do not mix.
    std::fprintf(stderr, "[%s] %s (%s:%d %s)\n", kLevels[static_cast<int>(record.level)], record.message.c_str(),
                 record.file.c_str(), record.line, record.function.c_str());
  }
};

ProcessSlot<LogSink>& sink() {
  // Never destroyed: static destructors may still log.
  static auto* const slot = new ProcessSlot<LogSink>(std::make_shared<StandardErrorSink>());
  return *slot;
}

std::atomic<int> minimumLevel{static_cast<int>(LogLevel::kInfo)};

// "ui/kit/log.cpp" becomes "log.cpp"; a path without a slash is kept whole.
std::string baseName(std::string_view path) {
  size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string typeName(const std::type_info* type) {
  if (type == nullptr) return "an unknown type";
  int status = 0;
  // The demangler allocates its result with malloc, so it has to be released with free, not
  // delete.
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
  // Falls back to the mangled name when demangling fails.
  return status == 0 && name ? name.get() : type->name();
}

}  // namespace

std::string describeCurrentException() {
  try {
    // Rethrows the current exception to sort it by type. With none being handled, this would end
    // the program through std::terminate.
    throw;
  } catch (const std::exception& e) {
    // typeid on the reference gives the thrown type, so a std::runtime_error is not reported as
    // std::exception.
    return typeName(&typeid(e)) + ": " + e.what();
  } catch (...) {
    // For types outside std::exception there is no what(): a thrown 42 gives just "int".
    return typeName(abi::__cxa_current_exception_type());
  }
}

void Log::setSink(std::shared_ptr<LogSink> newSink) {
  sink().set(newSink ? std::move(newSink) : std::make_shared<StandardErrorSink>());
}

void Log::setMinimumLevel(LogLevel level) { minimumLevel = static_cast<int>(level); }

void Log::write(LogLevel level, std::string message, std::source_location where) {
  // A record at the minimum itself passes: with kInfo set, info is written and debug dropped.
  if (static_cast<int>(level) < minimumLevel.load()) return;
  LogRecord record;
  record.level = level;
  record.message = std::move(message);
  record.file = baseName(where.file_name());
  record.function = where.function_name();
  record.line = static_cast<int>(where.line());
  record.timeMillis = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  sink().get()->write(record);
}

}  // namespace kui
