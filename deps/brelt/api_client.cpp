#include "brelt/api_client.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "brelt/host_name_validator.h"
#include "brelt/log.h"

namespace brelt {

namespace {

constexpr const char* kApiClientTag = "ApiClient";

}  // namespace

ApiClient::ApiClient(SSL_CTX* ctx, uv_loop_t* loop, Options options)
    : device_(std::move(options.device)),
      version_(std::move(options.version)),
      large_reply_methods_(std::move(options.large_reply_methods)),
      keepalive_(options.keepalive),
      socket_(loop, options.host, options.port),
      tls_(loop, socket_, socket_, {HostnameValidator{options.host}}, options.host,
           TlsFilter::kDefaultHandshakeTimeout, ctx),
      sign_(SigningStream::kSha256, options.hmac_key),
      next_turn_(loop, [this] { read_turn(); }) {
  socket_.on_connect = [this] {
    // Failing to set the options leaves an ordinary connection; nothing to report.
    set_tcp_keepalive(socket_, keepalive_);
  };
  // After a failure the read chain stops where its input enters.
  tls_.on_data = [this](bytes chunk) {
    if (failed_ || chunk.empty()) return;
    inbound_.push_back(std::move(chunk));
    if (!next_turn_.scheduled()) read_turn();
  };
  tls_.on_end = [this] {
    if (failed_ || read_ended_) return;
    // After the owner's own end the server's stream is cut off by us, not truncated by it, and
    // so is whatever of it had not been handed on.
    if (ended) {
      read_ended_ = true;
      drop_inbound();
      _notify_end();
      return;
    }
    input_ended_ = true;
    if (inbound_.empty()) inflate_.end();
  };
  inflate_.on_data = [this](bytes piece) {
    turn_bytes_ += piece.size();
    frames_in_.write(std::move(piece));
  };
  inflate_.on_end = [this] { frames_in_.end(); };
  // A frame that the parser would refuse for its nesting or its memory is refused as its text
  // arrives, not once all of it is in.
  frames_in_.set_payload_check([this](const unsigned char* data, size_t size, bool first,
                                      uint32_t payload_size) -> std::optional<Error> {
    if (first) scan_.emplace(payload_size, parse_bound(payload_size));
    if (scan_->feed(std::string_view(reinterpret_cast<const char*>(data), size))) return std::nullopt;
    return JsonError(0, "JSON_DECODE_ERROR", scan_->error());
  });
  frames_in_.on_data = [this](bytes frame) {
    decode_.set_max_value_bytes(parse_bound(frame.size()));
    decode_.write(std::move(frame));
  };
  frames_in_.on_end = [this] { decode_.end(); };
  decode_.on_data = [this](jsonette::Json value) {
    if (failed_ || read_ended_) return;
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
  // What the server sent is refused with the reason logged: a connection that fails only comes
  // back with the reconnection's back-off, and would not say why.
  auto refused = [this](bool read_side) {
    return [this, read_side](Error error) {
      if (!failed_) log_error(kApiClientTag, "refused what the server sent: " + error.to_string());
      fail(std::move(error), read_side);
    };
  };
  // The socket's errors come through the filter, which holds its callbacks.
  tls_.on_read_error = read_error;
  tls_.on_write_error = write_error;
  inflate_.on_read_error = refused(true);
  inflate_.on_write_error = refused(false);
  frames_in_.on_read_error = refused(true);
  frames_in_.on_write_error = refused(false);
  decode_.on_read_error = refused(true);
  decode_.on_write_error = refused(false);
  sign_.on_read_error = read_error;
  sign_.on_write_error = write_error;
  frames_out_.on_read_error = read_error;
  frames_out_.on_write_error = write_error;
  encode_.on_read_error = read_error;
  encode_.on_write_error = write_error;
}

void ApiClient::read_turn() {
  next_turn_.cancel();
  turn_bytes_ = 0;
  while (!failed_ && !read_ended_ && !inbound_.empty() && turn_bytes_ < kInboundTurnBytes) {
    bytes& front = inbound_.front();
    const size_t take = std::min(kInboundStepBytes, front.size() - inbound_offset_);
    const auto first = front.begin() + static_cast<std::ptrdiff_t>(inbound_offset_);
    bytes step(first, first + static_cast<std::ptrdiff_t>(take));
    inbound_offset_ += take;
    if (inbound_offset_ == front.size()) {
      inbound_.pop_front();
      inbound_offset_ = 0;
    }
    inflate_.write(std::move(step));
  }
  if (failed_ || read_ended_) return;
  if (!inbound_.empty()) {
    socket_.pause_reading();
    next_turn_.schedule();
    return;
  }
  socket_.resume_reading();
  if (input_ended_ && !inflate_.ended) inflate_.end();
}

// Called from inside the read chain too (a failure further down, or the owner ending on a value):
// the inflate stage inflates nothing more of the chunk in hand either.
void ApiClient::drop_inbound() {
  inbound_.clear();
  inbound_offset_ = 0;
  next_turn_.cancel();
  inflate_.stop();
}

size_t ApiClient::parse_bound(size_t size) const {
  if (size + 4 <= kDefaultMaxFrameLength) return kDefaultMaxParsedBytes;
  // Only a frame that may answer an awaited large reply is this long; its bound grows with it.
  const size_t scaled = size / kDefaultMaxFrameLength * kDefaultMaxParsedBytes + kDefaultMaxParsedBytes;
  return std::min(scaled, kLargeReplyMaxParsedBytes);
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
  drop_inbound();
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
  frames_in_.set_max_frame_length(awaiting_large_.empty() ? kDefaultMaxFrameLength
                                                          : kLargeReplyMaxFrameLength);
}

void ApiClient::_end() { encode_.end(); }

ApiClientFactory::ApiClientFactory(SSL_CTX* ctx, uv_loop_t* loop, ApiClient::Options options)
    : ctx_(ctx), loop_(loop), options_(std::move(options)) {}

std::unique_ptr<DuplexConnectStream<jsonette::Json, jsonette::Json, Error>> ApiClientFactory::create() {
  return std::make_unique<ApiClient>(ctx_, loop_, options_);
}

}  // namespace brelt
