#include "brelt/api_client.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "brelt/host_name_validator.h"

namespace brelt {

ApiClient::ApiClient(SSL_CTX* ctx, uv_loop_t* loop, Options options)
    : device_(std::move(options.device)),
      version_(std::move(options.version)),
      large_reply_methods_(std::move(options.large_reply_methods)),
      keepalive_(options.keepalive),
      socket_(loop, options.host, options.port),
      tls_(loop, socket_, socket_, {HostnameValidator{options.host}}, options.host,
           TlsFilter::kDefaultHandshakeTimeout, ctx),
      sign_(SigningStream::kSha256, options.hmac_key) {
  socket_.on_connect = [this] {
    // Failing to set the options leaves an ordinary connection; nothing to report.
    set_tcp_keepalive(socket_, keepalive_);
  };
  // After a failure the read chain stops where its input enters.
  tls_.on_data = [this](bytes chunk) {
    if (!failed_) inflate_.write(std::move(chunk));
  };
  tls_.on_end = [this] {
    if (failed_ || read_ended_) return;
    // After the owner's own end the server's stream is cut off by us, not truncated by it.
    if (ended) {
      read_ended_ = true;
      _notify_end();
      return;
    }
    inflate_.end();
  };
  pipe(inflate_, frames_in_);
  pipe(frames_in_, decode_);
  decode_.on_data = [this](jsonette::Json value) {
    if (failed_) return;
    note_reply(value);
    _notify_data(std::move(value));
  };
  decode_.on_end = [this] {
    if (failed_) return;
    read_ended_ = true;
    _notify_end();
  };

  pipe(encode_, sign_);
  pipe(sign_, frames_out_);
  pipe(frames_out_, tls_);
  tls_.on_handshake = [this] {
    if (on_connect) on_connect();
  };

  auto read_error = [this](Error error) { fail(std::move(error), true); };
  auto write_error = [this](Error error) { fail(std::move(error), false); };
  // The socket's errors come through the filter, which holds its callbacks.
  tls_.on_read_error = read_error;
  tls_.on_write_error = write_error;
  inflate_.on_read_error = read_error;
  inflate_.on_write_error = write_error;
  frames_in_.on_read_error = read_error;
  frames_in_.on_write_error = write_error;
  decode_.on_read_error = read_error;
  decode_.on_write_error = write_error;
  sign_.on_read_error = read_error;
  sign_.on_write_error = write_error;
  frames_out_.on_read_error = read_error;
  frames_out_.on_write_error = write_error;
  encode_.on_read_error = read_error;
  encode_.on_write_error = write_error;
}

void ApiClient::connect() {
  socket_.connect();
  // A lookup that cannot even start fails inside the call. A handshake over a socket that has
  // failed would only report a second failure when its deadline passes.
  if (failed_ || ended) return;
  tls_.start();
  write(jsonette::Json(jsonette::Json::object{{"version", version_}, {"device", device_}}));
}

void ApiClient::fail(Error error, bool read_side) {
  const bool first = !failed_;
  failed_ = true;
  // A failure further down the read chain comes from inside the inflate stage's output: it
  // inflates nothing more of the chunk in hand.
  inflate_.stop();
  if (read_side) {
    _notify_read_error(std::move(error));
  } else {
    _notify_write_error(std::move(error));
  }
  // Closing reports what the socket still held, through this same path.
  if (first && !socket_.ended) socket_.end();
}

void ApiClient::_write(jsonette::Json&& value) {
  if (failed_) {
    _notify_write_error(
        not_sent_error(ErrorCode::NetworkError, value.dump().size(), 1, "the connection has failed"));
    return;
  }
  if (value.is_array()) {
    for (const jsonette::Json& message : value.array_items()) note_request(message);
  } else {
    note_request(value);
  }
  encode_.write(std::move(value));
}

void ApiClient::note_request(const jsonette::Json& message) {
  const jsonette::Json& method = message["method"];
  const jsonette::Json& id = message["id"];
  if (!method.is_string() || id.is_null() ||
      std::find(large_reply_methods_.begin(), large_reply_methods_.end(), method.string_value()) ==
          large_reply_methods_.end()) {
    return;
  }
  awaiting_large_.emplace_back(method.string_value(), id);
  set_inbound_bounds();
}

void ApiClient::note_reply(const jsonette::Json& message) {
  if (awaiting_large_.empty()) return;
  const jsonette::Json& type = message["type"];
  if (!type.is_string()) return;
  const auto awaited = std::find_if(awaiting_large_.begin(), awaiting_large_.end(), [&](const auto& request) {
    return request.first == type.string_value() && request.second == message["id"];
  });
  if (awaited == awaiting_large_.end()) return;
  awaiting_large_.erase(awaited);
  set_inbound_bounds();
}

void ApiClient::set_inbound_bounds() {
  const bool large = !awaiting_large_.empty();
  frames_in_.set_max_frame_length(large ? kLargeReplyMaxFrameLength : kDefaultMaxFrameLength);
  decode_.set_max_value_bytes(large ? kLargeReplyMaxParsedBytes : kDefaultMaxParsedBytes);
}

void ApiClient::_end() { encode_.end(); }

ApiClientFactory::ApiClientFactory(SSL_CTX* ctx, uv_loop_t* loop, ApiClient::Options options)
    : ctx_(ctx), loop_(loop), options_(std::move(options)) {}

std::unique_ptr<DuplexConnectStream<jsonette::Json, jsonette::Json, Error>> ApiClientFactory::create() {
  return std::make_unique<ApiClient>(ctx_, loop_, options_);
}

}  // namespace brelt
