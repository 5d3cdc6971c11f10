// One connection to the sync server that exchanges JSON values. Outgoing values are encoded,
// signed and length-prefixed; the incoming byte stream is inflated, split into frames and parsed;
// both travel through TLS over one TCP socket. Connecting sends a hello naming the client version
// and the device type ahead of anything else.
//
// One object serves one connection: after an end or an error the owner discards it and builds a
// new one. Errors reach the owner by the side on which a stage raised them, whatever the direction
// of the data. The first error of any stage ends the connection at once: no stage of the read
// chain works on after it (nothing more is inflated, split, parsed or delivered, and no end
// follows), the socket is closed, and later writes are refused with NetworkError "NOT_SENT". The
// writes that were still queued are reported the same way. Everything runs on the thread of the
// loop given at construction.
//
// An inbound frame may be kDefaultMaxFrameLength long and parse into kDefaultMaxParsedBytes. The
// owner names the methods whose replies hold a whole account in one frame (`large_reply_methods`):
// from the write of such a request (an object, or one in an array, with that "method" and an
// "id") to the arrival of its reply (an object whose "type" is the method and whose "id" is the
// request's), a frame may be kLargeReplyMaxFrameLength long, and such a longer frame parses into
// kLargeReplyMaxParsedBytes; a frame within the ordinary length keeps the ordinary parse bound
// whatever is awaited, so that waiting for a reply gives no other frame room. A frame costs memory
// only as its bytes arrive, whatever its length declares, and one that the parser would refuse for
// its nesting or its memory is refused as soon as the text that arrived shows it. A refusal of what
// the server sent (inflate, framing, parse) is logged with its reason.
//
// The server may send far faster than the loop's thread takes what it sent (a flood of documents
// compresses to almost nothing). So the read chain works in turns: each turn inflates, splits and
// parses about kInboundTurnBytes of the server's inflated stream (a frame is parsed whole, in the
// turn its last bytes arrive) and hands on what it parsed; while
// compressed input is left over, the socket is not read and the next turn waits for the loop's next
// pass, so whatever the consumer posted to the loop's thread for the values handed on is run
// first. What is held between turns is the compressed input of one socket read.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <uv.h>

#include "brelt/inflate_stream.h"
#include "brelt/json_decode_stream.h"
#include "brelt/json_encode_stream.h"
#include "brelt/length_decoder.h"
#include "brelt/length_encoder.h"
#include "brelt/next_pass.h"
#include "brelt/signing_stream.h"
#include "brelt/socket.h"
#include "brelt/streams.h"
#include "brelt/tcp_keepalive.h"
#include "brelt/tls_filter.h"
#include "jsonette/json.h"

namespace brelt {

class ApiClient : public DuplexConnectStream<jsonette::Json, jsonette::Json, Error> {
 public:
  struct Options {
    std::string version;  // the hello's "version"
    std::string device;   // the hello's "device": the device type's name
    std::string host;     // where to connect, and the name the certificate must carry
    std::string port;
    bytes extra;             // carried for the owner; the client does not read it
    bytes hmac_key;          // signs every frame; never logged
    TcpKeepAlive keepalive;  // how soon a server that went away unseen is given up
    std::vector<std::string> large_reply_methods;
  };

  // Inflated bytes one turn of the read chain works on, give or take what the last compressed
  // step yields (kInboundStepBytes of input inflate to at most about a thousand times as much).
  static constexpr size_t kInboundTurnBytes = 256u << 10;
  static constexpr size_t kInboundStepBytes = 1u << 10;

  // Builds and wires the chain; opens nothing. A null `ctx` uses the TLS filter's default context.
  ApiClient(SSL_CTX* ctx, uv_loop_t* loop, Options options);

  // Starts the host lookup and the handshake and queues the hello, which therefore leaves first,
  // once the connection is secure. `on_connect` runs when the handshake has completed and the
  // server's certificate was accepted.
  void connect() override;

 protected:
  void _write(jsonette::Json&& value) override;
  // Ends the outgoing side, which closes the connection.
  void _end() override;

 private:
  // Reports `error` on the side it was raised; the first one also ends the connection.
  void fail(Error error, bool read_side);
  // Keeps `awaiting_large_` as requests leave and replies arrive, and the inbound bounds with it.
  void note_request(const jsonette::Json& message);
  void note_reply(const jsonette::Json& message);
  void set_inbound_bounds();
  // One turn of the read chain over the compressed input held (see the top of the file).
  void read_turn();
  // Drops the input not yet handed on, held or being inflated, once nothing more is to be read.
  void drop_inbound();
  // The parse bound of a frame whose text is `size` bytes long.
  size_t parse_bound(size_t size) const;

  std::string device_;
  std::string version_;
  std::vector<std::string> large_reply_methods_;
  // The requests written whose replies may be large and have not arrived: method and id.
  std::vector<std::pair<std::string, jsonette::Json>> awaiting_large_;
  TcpKeepAlive keepalive_;
  bool failed_ = false;      // a stage has reported an error
  bool read_ended_ = false;  // the owner has heard the end of the server's stream
  // Decrypted, still compressed input waiting for a turn, oldest first; the front is used up to
  // `inbound_offset_`. `input_ended_`: the server's stream ended behind it.
  std::deque<bytes> inbound_;
  size_t inbound_offset_ = 0;
  bool input_ended_ = false;
  size_t turn_bytes_ = 0;  // inflated in the current turn
  std::optional<jsonette::JsonCostScan> scan_;  // of the frame arriving
  Socket socket_;
  TlsFilter tls_;
  InflateStream inflate_;
  LengthDecoder frames_in_;
  JsonDecodeStream decode_;
  SigningStream sign_;
  LengthEncoder frames_out_;
  JsonEncodeStream encode_;
  NextPass next_turn_;  // runs read_turn() on the loop's next pass
};

// Builds a fresh client with the same settings for each connection.
class ApiClientFactory : public DuplexConnectStreamFactory<jsonette::Json, jsonette::Json, Error> {
 public:
  ApiClientFactory(SSL_CTX* ctx, uv_loop_t* loop, ApiClient::Options options);
  std::unique_ptr<DuplexConnectStream<jsonette::Json, jsonette::Json, Error>> create() override;

 private:
  SSL_CTX* ctx_;
  uv_loop_t* loop_;
  ApiClient::Options options_;
};

}  // namespace brelt
