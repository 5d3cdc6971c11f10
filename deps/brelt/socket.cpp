/*
 * Drives a TCP client as a chain of libuv completions: connect() starts the host lookup, on_lookup
 * starts the connection, and on_connected flushes queued chunks and begins reading. Writes collect
 * in pending_ until flush() moves them as one batch into a write request, and a successful
 * on_written calls flush() again for what gathered meanwhile. Lookup, connect and read failures,
 * the owner's end and the peer's close meet in close_handle(), whose completion, on_closed,
 * settles the final state and reports chunks still queued. Requests and handle reach the socket
 * through their data pointer, which the destructor clears.
 */
#include "brelt/socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <utility>

#include "brelt/guarded.h"

namespace brelt {

namespace {

constexpr size_t kReadBufferSize = 64 * 1024;

template <class E>
E uv_error(int code) {
  return E(code, uv_err_name(code), uv_strerror(code));
}

}  // namespace

// One write request and the chunks it points into; the chunks live exactly as long as the request.
struct Socket::WriteBatch {
  // Stays the first member: on_written casts the uv_write_t pointer straight back to the batch.
  uv_write_t request;
  std::vector<bytes> chunks;
};

Socket::Socket(uv_loop_t* loop, std::string host, std::string port, size_t max_queued_bytes)
    : max_queued_bytes_(max_queued_bytes), host_(std::move(host)), port_(std::move(port)), loop_(loop) {}

Socket::~Socket() {
  if (lookup_request_) lookup_request_->data = nullptr;
  if (connect_request_) connect_request_->data = nullptr;
  if (write_request_) write_request_->request.data = nullptr;
  if (tcp_handle_) {
    tcp_handle_->data = nullptr;
    // A close already under way must not be started again; its on_closed still frees the handle,
    // finding data null.
    if (!closing_) uv_close(reinterpret_cast<uv_handle_t*>(tcp_handle_), &Socket::on_closed);
  }
}

// From close_handle() until on_closed runs the pointer is still set, so closing_ has to be checked
// as well.
bool Socket::handle_open() const { return tcp_handle_ != nullptr && !closing_; }

void Socket::close_handle() {
  if (!handle_open()) return;
  closing_ = true;
  uv_close(reinterpret_cast<uv_handle_t*>(tcp_handle_), &Socket::on_closed);
}

void Socket::notify_end_once() {
  if (end_notified_) return;
  end_notified_ = true;
  _notify_end();
}

void Socket::drop_pending(const std::string& why) {
  if (pending_.empty()) return;
  size_t bytes_lost = pending_bytes_;
  size_t writes = pending_.size();
  // The queue is emptied before the report, so a chunk written from the error callback is neither
  // counted as lost nor cleared with the old ones.
  pending_.clear();
  pending_bytes_ = 0;
  _notify_write_error(not_sent_error(ErrorCode::NetworkError, bytes_lost, writes, why));
}

void Socket::connect() {
  if (state_ != State::kCreated) {
    log_info(kStreamLogTag, "usage error: connect on a socket that was already connected");
    return;
  }
  state_ = State::kConnecting;
  write_in_flight_ = false;
  drop_pending("they were written before the connection was started");

  tcp_handle_ = new uv_tcp_t;
  uv_tcp_init(loop_, tcp_handle_);
  tcp_handle_->data = this;

  lookup_request_ = new uv_getaddrinfo_t;
  lookup_request_->data = this;
  addrinfo hints{};
  hints.ai_flags = 0;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  int result =
      uv_getaddrinfo(loop_, lookup_request_, &Socket::on_lookup, host_.c_str(), port_.c_str(), &hints);
  if (result != 0) {
    delete lookup_request_;
    lookup_request_ = nullptr;
    close_handle();
    _notify_write_error(uv_error<DnsError>(result));
  }
}

void Socket::on_lookup(uv_getaddrinfo_t* request, int status, addrinfo* result) {
  run_guarded("a socket's host lookup", [&] {
    auto* self = static_cast<Socket*>(request->data);
    // Freed before the null check, because the request can outlive the socket and this completion
    // is what releases it.
    delete request;
    if (self == nullptr) {
      uv_freeaddrinfo(result);
      return;
    }
    self->lookup_request_ = nullptr;
    // The owner ended the socket while the lookup ran.
    if (!self->handle_open()) {
      uv_freeaddrinfo(result);
      return;
    }
    if (status != 0) {
      uv_freeaddrinfo(result);
      // The close completes in a later callback, so the error is reported first; on_closed then
      // reports no end, as the state never reached kConnected.
      self->close_handle();
      self->_notify_read_error(uv_error<DnsError>(status));
      return;
    }
    // The lookup asks for every family, so IPv6 entries may come first: for IPv6, IPv4 A, IPv4 B
    // this stops at A, and a list without IPv4 ends as EAI_NONAME.
    const addrinfo* ipv4 = result;
    while (ipv4 != nullptr && ipv4->ai_family != AF_INET) ipv4 = ipv4->ai_next;
    if (ipv4 == nullptr) {
      uv_freeaddrinfo(result);
      self->close_handle();
      self->_notify_read_error(DnsError(UV_EAI_NONAME, "EAI_NONAME", "unknown node or service"));
      return;
    }
    self->connect_request_ = new uv_connect_t;
    self->connect_request_->data = self;
    int started =
        uv_tcp_connect(self->connect_request_, self->tcp_handle_, ipv4->ai_addr, &Socket::on_connected);
    uv_freeaddrinfo(result);
    if (started != 0) {
      delete self->connect_request_;
      self->connect_request_ = nullptr;
      self->close_handle();
      self->_notify_read_error(uv_error<DnsError>(started));
    }
  });
}

void Socket::on_connected(uv_connect_t* request, int status) {
  run_guarded("a socket's connection", [&] {
    auto* self = static_cast<Socket*>(request->data);
    delete request;
    if (self == nullptr) return;
    self->connect_request_ = nullptr;
    // Ended by the owner while connecting: the close has cancelled this attempt.
    if (!self->handle_open()) return;
    if (status != 0) {
      self->close_handle();
      self->_notify_read_error(uv_error<NetworkError>(status));
      return;
    }
    // Set before the report, since flush() sends only in kConnected: a chunk written inside
    // on_connect can leave at once.
    self->state_ = State::kConnected;
    // The socket reads whatever the report does: guarded on its own, it cannot stop the reads.
    if (self->on_connect) run_guarded("a socket's connect report", self->on_connect);
    self->flush();
    self->start_reading();
  });
}

void Socket::start_reading() {
  if (reading_paused_ || state_ != State::kConnected || !handle_open()) return;
  // A connection that cannot be read would never report its end; closing it reports one.
  if (uv_read_start(reinterpret_cast<uv_stream_t*>(tcp_handle_), &Socket::on_alloc, &Socket::on_read) != 0) {
    close_handle();
  }
}

void Socket::pause_reading() {
  if (reading_paused_) return;
  reading_paused_ = true;
  if (state_ == State::kConnected && handle_open()) uv_read_stop(reinterpret_cast<uv_stream_t*>(tcp_handle_));
}

void Socket::resume_reading() {
  if (!reading_paused_) return;
  reading_paused_ = false;
  start_reading();
}

void Socket::on_alloc(uv_handle_t* handle, size_t, uv_buf_t* buffer) {
  auto* self = static_cast<Socket*>(handle->data);
  // An empty buffer makes libuv report UV_ENOBUFS to on_read instead of reading, and on_read
  // returns on the null data.
  if (self == nullptr) {
    *buffer = uv_buf_init(nullptr, 0);
    return;
  }
  // Allocates on the first read only; on_read copies the data out because later reads overwrite
  // the same buffer.
  self->read_buffer_.resize(kReadBufferSize);
  *buffer = uv_buf_init(reinterpret_cast<char*>(self->read_buffer_.data()), kReadBufferSize);
}

void Socket::on_read(uv_stream_t* stream, ssize_t nread, const uv_buf_t* buffer) {
  run_guarded("a socket's read", [&] {
    auto* self = static_cast<Socket*>(stream->data);
    if (self == nullptr || nread == 0) return;
    if (nread < 0) {
      // UV_EOF and read errors take the same path: the close, whose completion reports the end.
      self->close_handle();
      return;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(buffer->base);
    self->_notify_data(bytes(data, data + nread));
  });
}

void Socket::flush() {
  if (state_ != State::kConnected || write_in_flight_ || pending_.empty() || !handle_open()) return;
  auto* batch = new WriteBatch;
  // Takes everything queued in one go: chunks of 10, 20 and 30 bytes that gathered during a write
  // leave together, as 60 bytes in flight.
  batch->chunks.swap(pending_);
  in_flight_bytes_ = pending_bytes_;
  pending_bytes_ = 0;
  std::vector<uv_buf_t> buffers;
  buffers.reserve(batch->chunks.size());
  for (bytes& chunk : batch->chunks) {
    buffers.push_back(
        uv_buf_init(reinterpret_cast<char*>(chunk.data()), static_cast<unsigned>(chunk.size())));
  }
  batch->request.data = this;
  write_request_ = batch;
  write_in_flight_ = true;
  ++write_batches_;
  // Libuv copies the buffer descriptors, so the local vector may go, but not the bytes, which
  // therefore stay in the batch until on_written.
  int result = uv_write(&batch->request, reinterpret_cast<uv_stream_t*>(tcp_handle_), buffers.data(),
                        static_cast<unsigned>(buffers.size()), &Socket::on_written);
  // No completion follows a failed start, so the batch is freed and the in-flight state reset
  // here.
  if (result != 0) {
    write_in_flight_ = false;
    write_request_ = nullptr;
    in_flight_bytes_ = 0;
    delete batch;
    _notify_write_error(uv_error<NetworkError>(result));
  }
}

void Socket::on_written(uv_write_t* request, int status) {
  run_guarded("a socket's write", [&] {
    auto* batch = reinterpret_cast<WriteBatch*>(request);
    auto* self = static_cast<Socket*>(request->data);
    size_t writes = batch->chunks.size();
    delete batch;
    if (self == nullptr) return;
    size_t bytes_lost = self->in_flight_bytes_;
    self->write_request_ = nullptr;
    self->write_in_flight_ = false;
    self->in_flight_bytes_ = 0;
    // A close cancelled the write: whatever it carried may not have reached the peer.
    if (status == UV_ECANCELED && !self->handle_open()) {
      self->_notify_write_error(not_sent_error(ErrorCode::NetworkError, bytes_lost, writes,
                                               "the connection closed while they were sent"));
      return;
    }
    if (status != 0) {
      self->_notify_write_error(uv_error<NetworkError>(status));
      return;
    }
    self->flush();
  });
}

void Socket::on_closed(uv_handle_t* handle) {
  run_guarded("a socket's close", [&] {
    auto* self = static_cast<Socket*>(handle->data);
    delete reinterpret_cast<uv_tcp_t*>(handle);
    if (self == nullptr) return;
    self->tcp_handle_ = nullptr;
    self->closing_ = false;
    // Still kConnected here means the connection was up and the owner did not end it. After a
    // failed connect the error was the report, and _end() reports its own end.
    State previous = self->state_;
    self->state_ = State::kClosed;
    if (previous == State::kConnected) self->notify_end_once();
    self->drop_pending("the connection closed before they were sent");
  });
}

void Socket::_write(bytes&& chunk) {
  // closing_ covers the time before on_closed, when the state of a closing connection can still
  // read kConnecting or kConnected.
  if (state_ == State::kEnding || state_ == State::kClosed || closing_) {
    _notify_write_error(not_sent_error(ErrorCode::NetworkError, chunk.size(), 1, "the connection is closed"));
    return;
  }
  const size_t queued = pending_bytes_ + in_flight_bytes_;
  // Subtracting from the bound avoids an overflowing sum, and the min keeps the subtraction from
  // wrapping: with a bound of 100 and 70 queued, 30 more bytes fit and 31 are refused.
  if (chunk.size() > max_queued_bytes_ - std::min(queued, max_queued_bytes_)) {
    _notify_write_error(queue_full_error(ErrorCode::NetworkError, chunk.size(), queued, max_queued_bytes_));
    close_handle();
    return;
  }
  pending_bytes_ += chunk.size();
  pending_.push_back(std::move(chunk));
  flush();
}

void Socket::_end() {
  // A closed socket stays kClosed, yet an end not reported so far, as after a failed connect, is
  // reported below. Ended before connect(), the socket stays in kEnding and a later connect() only
  // logs.
  if (state_ != State::kClosed) state_ = State::kEnding;
  close_handle();
  notify_end_once();
}

int Socket::fileno(uv_os_fd_t& fd) const {
  if (!handle_open()) return UV_EBADF;
  return uv_fileno(reinterpret_cast<const uv_handle_t*>(tcp_handle_), &fd);
}

}  // namespace brelt
