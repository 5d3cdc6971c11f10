#include "tools/sync_server/log_file_sink.h"

#include <zlib.h>

#include "tools/sync_server/ascii.h"

namespace sync_server {

bool LogFileSink::serves(const std::string& path) {
  constexpr char kPrefix[] = "/logfile/";
  constexpr size_t kLength = sizeof(kPrefix) - 1;
  return path.size() > kLength && path.compare(0, kLength, kPrefix) == 0 &&
         path.find('/', kLength) == std::string::npos;
}

std::string LogFileSink::respond(const HttpRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  int status = 405;
  if (request.method == "POST") {
    status = 200;
    if (!script_.empty()) {
      status = script_.front();
      script_.pop_front();
    }
  }
  kept_.push_back(KeptLogFile{request.method, request.path, request.headers, request.body, status});
  return http_response(status, "text/plain", status == 200 ? "ok\n" : "not kept\n");
}

void LogFileSink::script(std::vector<int> statuses) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_.assign(statuses.begin(), statuses.end());
}

std::vector<KeptLogFile> LogFileSink::kept() {
  std::lock_guard<std::mutex> lock(mutex_);
  return kept_;
}

bool expects_continue(const std::string& bytes) {
  const size_t head_end = bytes.find("\r\n\r\n");
  if (head_end == std::string::npos) return false;
  const std::string head = ascii_lower(bytes.substr(0, head_end + 2));
  return head.find("\r\nexpect: 100-continue\r\n") != std::string::npos ||
         head.find("\r\nexpect:100-continue\r\n") != std::string::npos;
}

namespace {

// The text of a chain of gzip streams; none when one is cut short, the body is not gzip or the
// text would pass `limit`.
std::optional<std::string> inflate_chain(const std::string& body, size_t limit) {
  std::string text;
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  unsigned char out[16384];
  bool ok = true;
  bool ended = false;  // between streams: the body may end here
  // Until the input is used up and the last stream has ended, so output still held by inflate
  // is taken and a body cut short fails (inflate then makes no progress: Z_BUF_ERROR).
  while (ok && (stream.avail_in > 0 || !ended)) {
    stream.next_out = out;
    stream.avail_out = sizeof(out);
    int result = inflate(&stream, Z_NO_FLUSH);
    const size_t produced = sizeof(out) - stream.avail_out;
    if (produced > limit - text.size()) {
      ok = false;
      break;
    }
    text.append(reinterpret_cast<char*>(out), produced);
    ended = result == Z_STREAM_END;
    if (ended) {
      ok = inflateReset(&stream) == Z_OK;  // the next stream, if any
    } else if (result != Z_OK) {
      ok = false;
    }
  }
  inflateEnd(&stream);
  if (!ok) return std::nullopt;
  return text;
}

std::vector<std::string> split_records(const std::string& text, const std::string& delimiter) {
  std::vector<std::string> records;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = delimiter.empty() ? std::string::npos : text.find(delimiter, at);
    if (end == std::string::npos) {
      records.push_back(text.substr(at));
      break;
    }
    records.push_back(text.substr(at, end - at));
    at = end + delimiter.size();
  }
  return records;
}

}  // namespace

std::vector<std::string> gzip_records(const std::string& body, const std::string& delimiter) {
  return log_file_records(body, true, delimiter).value_or(std::vector<std::string>{});
}

std::optional<std::vector<std::string>> log_file_records(const std::string& body, bool gzip,
                                                         const std::string& delimiter, size_t limit) {
  if (!gzip) return split_records(body, delimiter);
  std::optional<std::string> text = inflate_chain(body, limit);
  if (!text) return std::nullopt;
  return split_records(*text, delimiter);
}

}  // namespace sync_server
