// The framing stages over a real socket, against the scripted peer: what the peer decodes with its
// own code, and what the client makes of the peer's scripted output.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "brelt/inflate_stream.h"
#include "brelt/json_decode_stream.h"
#include "brelt/json_encode_stream.h"
#include "brelt/length_decoder.h"
#include "brelt/length_encoder.h"
#include "brelt/signing_stream.h"
#include "brelt/socket.h"
#include "brelt/uv_thread.h"
#include "support/wait.h"
#include "tools/sync_peer/scripted_peer.h"
#include "tools/sync_peer/tcp_transport.h"

namespace brelt {
namespace {

using jsonette::Json;
using sync_peer::ServerWrite;

// The signing stage and the scripted peer both use this key; the peer's hmac_ok depends on their
// agreement.
const std::string kSigningKey = "wire-test-key";

// The client's chains around a plain socket; lives and dies on the loop thread.
struct Connection {
  // Output runs through encode, sign, length_out and socket, input through socket, inflate,
  // length_in and decode, so inflation applies to the incoming direction alone. The length is
  // added after signing and so counts the signed frame. The callbacks capture this, which means
  // the object must stay at one address.
  Connection(uv_loop_t* loop, uint16_t port)
      : socket(loop, "127.0.0.1", std::to_string(port)), sign(SigningStream::kSha256, kSigningKey) {
    pipe(encode, sign);
    pipe(sign, length_out);
    pipe(length_out, socket);
    pipe(socket, inflate);
    pipe(inflate, length_in);
    pipe(length_in, decode);
    // Values, the end and error tags all go into one list, so a test can compare content and order
    // in one step.
    decode.on_data = [this](Json v) { events.push_back(v.dump()); };
    decode.on_end = [this] { events.push_back("end"); };
    auto error = [this](Error e) { events.push_back(e.tag); };
    socket.on_read_error = socket.on_write_error = error;
    inflate.on_read_error = inflate.on_write_error = error;
    length_in.on_read_error = error;
    decode.on_read_error = error;
  }
  Socket socket;
  JsonEncodeStream encode;
  SigningStream sign;
  LengthEncoder length_out;
  InflateStream inflate;
  LengthDecoder length_in;
  JsonDecodeStream decode;
  std::vector<std::string> events;
};

class WireTest : public testing::Test {
 protected:
  void SetUp() override {
    // libuv handles may be used from their loop's thread alone, so the connection is built there.
    // post_sync returns once connect() has been called, which does not mean the peer has accepted;
    // hence the wait below.
    thread_.post_sync([&] {
      connection_ = std::make_unique<Connection>(thread_.get_loop(), peer_.port());
      connection_->socket.connect();
    });
    ASSERT_TRUE(peer_.wait_for_connection());
  }
  void TearDown() override {
    // Without this the fixture would destroy the connection on the test's thread while the loop is
    // still running.
    thread_.post_sync([&] { connection_.reset(); });
  }
  // Copies the list on the loop thread, the one that appends to it, so no lock is needed.
  std::vector<std::string> events() {
    std::vector<std::string> out;
    thread_.post_sync([&] { out = connection_->events; });
    return out;
  }
  // Waits for at least the expected number of events and then compares the whole list, so a
  // surplus or wrong event that is already there fails at once instead of at the timeout.
  bool wait_for_events(const std::vector<std::string>& expected) {
    return kestrun_test::wait_until([&] { return events().size() >= expected.size(); }) &&
           events() == expected;
  }

  // Declared before thread_ and therefore destroyed after it: the loop has stopped by the time the
  // peer goes away.
  sync_peer::ScriptedPeer peer_{std::make_unique<sync_peer::TcpListener>(),
                                std::vector<unsigned char>(kSigningKey.begin(), kSigningKey.end())};
  UvThread thread_{true};
  std::unique_ptr<Connection> connection_;
};

TEST_F(WireTest, PeerDecodesSignedFramesInOrder) {
  thread_.post_sync([&] {
    connection_->encode.write(Json(Json::object{{"device", "macos"}, {"version", "1.0"}}));
    connection_->encode.write(Json(Json::object{{"method", "ping"}}));
  });
  // Has to be fatal, because frames[0] and frames[1] are read below.
  ASSERT_TRUE(peer_.wait_for_frames(2));
  auto frames = peer_.frames();
  EXPECT_EQ(frames[0].text, "{\"device\":\"macos\",\"version\":\"1.0\"}");
  EXPECT_EQ(frames[1].text, "{\"method\":\"ping\"}");
  for (const auto& f : frames) EXPECT_TRUE(f.hmac_ok && f.json_ok);
  EXPECT_EQ(peer_.protocol_error(), "");
}

TEST_F(WireTest, ScriptedServerOutputIsDecodedWhateverItsSplits) {
  ServerWrite first;
  first.frames = {"{\"a\":1}", "[\"" + std::string(5000, 'b') + "\"]"};
  // Asks for pieces of 1, 1, 1, 47 and 1 bytes and then the rest, so the stages must keep partial
  // input between reads. The second frame, of 5004 characters, makes the rest span more data.
  first.split_at = {1, 2, 3, 50, 51};
  ASSERT_TRUE(peer_.send(first));
  ServerWrite last;
  last.frames = {"{\"c\":3}"};
  // Finishes the compressed stream, which is what makes the close count as "end" and not as a
  // truncation.
  last.flush = ServerWrite::Flush::kFinish;
  ASSERT_TRUE(peer_.send(last));
  EXPECT_TRUE(wait_for_events({"{\"a\":1}", "[\"" + std::string(5000, 'b') + "\"]", "{\"c\":3}", "end"}));
}

TEST_F(WireTest, CorruptByteGivesTheInflateError) {
  ServerWrite write;
  write.frames = {"{\"a\":1}"};
  // Damages the very first byte, so inflation fails before a frame comes out and the tag is the
  // one event.
  write.corrupt_at = 0;
  ASSERT_TRUE(peer_.send(write));
  EXPECT_TRUE(wait_for_events({"Z_DATA_ERROR"}));
}

// A close before the end of the compressed stream may have cut off anything: it is an error, not an
// end, whatever the place of the cut.
TEST_F(WireTest, CloseMidStreamDeliversWholeFramesThenATruncationError) {
  ServerWrite whole;
  whole.frames = {"{\"a\":1}"};
  ASSERT_TRUE(peer_.send(whole));
  // Waiting here makes sure the whole frame has been delivered before the cut write is sent, so
  // the two outcomes arrive in a known order.
  ASSERT_TRUE(wait_for_events({"{\"a\":1}"}));
  ServerWrite cut;
  cut.frames = {"{\"b\":\"" + std::string(100, 'x') + "\"}"};
  // The peer closes after 10 bytes of this write. Nothing of the second frame may be reported,
  // just the error tag.
  cut.close_after = 10;
  ASSERT_TRUE(peer_.send(cut));
  EXPECT_TRUE(wait_for_events({"{\"a\":1}", "TRUNCATED"}));
}

}  // namespace
}  // namespace brelt
