/*
 * Feeds response bytes straight into the HTTP parser and the body collector, with no socket or TLS
 * involved, and compares what comes out and in which order. The parser reports the head through
 * on_metadata and passes body bytes on to the collector, which hands over the whole body in one
 * piece when the response ends. Most tests use Chain, which turns each callback into a string in
 * one list, so a missing, repeated or misplaced report shows up as a difference. The last tests
 * look at memory: one at the peak while a large body is collected, one at the collector's bound on
 * its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "brelt/buffered_stream.h"
#include "brelt/http_response_stream.h"
#include "support/on_loop.h"
#include "support/peak_resident.h"

namespace brelt {
namespace {

using kestrun_test::to_bytes;

// A parser chained into a body collector, as a request wires them, with what comes out recorded.
struct Chain {
  // One limit serves both stages, and 0 means no limit. The callbacks capture this, so a Chain has
  // to stay where it was built.
  explicit Chain(size_t max_body = 0) : parser(max_body), body(max_body) {
    pipe(parser, body);
    parser.on_metadata = [this](HttpMetadata&& m) {
      metadata = std::move(m);
      events.push_back("metadata");
    };
    parser.on_read_error = [this](Error e) { events.push_back("error " + e.to_string()); };
    body.on_data = [this](bytes b) { events.push_back("body " + std::string(b.begin(), b.end())); };
    body.on_end = [this] { events.push_back("end"); };
  }

  // Feeds the text in pieces of `piece` bytes.
  void feed(const std::string& text, size_t piece) {
    // A piece must be at least 1 or the loop would not advance. The last piece may be shorter: 17
    // bytes in pieces of 5 end with one of 2. An empty text causes no write.
    for (size_t at = 0; at < text.size(); at += piece) {
      parser.write(to_bytes(text.substr(at, std::min(piece, text.size() - at))));
    }
  }

  HttpResponseStream parser;
  BufferedByteStream body;
  HttpMetadata metadata;
  std::vector<std::string> events;
};

// Also past an interim (1xx) response, which is not the answer and leaves nothing behind.
TEST(HttpResponseStreamTest, ResponseReadsTheSameInAnyPieces) {
  // The chunks "not " and "found" must join to "not found", and the reason phrase has spaces of
  // its own.
  const std::string response =
      "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n"
      "HTTP/1.1 404 Not Found Here\r\nContent-Type: text/plain\r\nX-Long-Header-Name: a long value\r\n"
      "X-Twice: first\r\nX-Twice: second\r\nTransfer-Encoding: chunked\r\n\r\n"
      "4\r\nnot \r\n5\r\nfound\r\n0\r\n\r\n";
  // Pieces of 1 byte cut through each line ending, header name and chunk size; the last size
  // delivers everything in a single write.
  for (size_t piece : {size_t{1}, size_t{3}, size_t{17}, response.size()}) {
    SCOPED_TRACE(piece);
    Chain chain;
    chain.feed(response, piece);
    EXPECT_EQ(chain.events, (std::vector<std::string>{"metadata", "body not found", "end"}));
    EXPECT_EQ(chain.metadata.http_major, 1);
    EXPECT_EQ(chain.metadata.http_minor, 1);
    EXPECT_EQ(chain.metadata.status_code, 404);
    EXPECT_EQ(chain.metadata.status_text, "Not Found Here");
    // The whole map is compared, so a Link header left over from the 103 response would fail the
    // test.
    EXPECT_EQ(chain.metadata.headers,
              (std::unordered_map<std::string, std::string>{{"Content-Type", "text/plain"},
                                                            {"X-Long-Header-Name", "a long value"},
                                                            {"X-Twice", "second"},
                                                            {"Transfer-Encoding", "chunked"}}));
  }
}

TEST(HttpResponseStreamTest, EndOfInputCompletesOrFailsTheBody) {
  struct Case {
    const char* name;
    std::string response;
    // A body cut short gives no body event, so the 3 bytes that did arrive are not handed over. A
    // 204 still gives an empty one.
    std::vector<std::string> events;
  } cases[] = {
      {"body until the end", "HTTP/1.0 200 OK\r\n\r\nall of it", {"metadata", "body all of it", "end"}},
      {"no body", "HTTP/1.1 204 No Content\r\n\r\n", {"metadata", "body ", "end"}},
      {"cut short",
       "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
       {"metadata", "error HttpError::HPE_INVALID_EOF_STATE (11) stream ended at an unexpected time"}},
      {"nothing at all", "", {}},
  };
  for (const Case& c : cases) {
    Chain chain;
    chain.feed(c.response, 5);
    // The end of input completes a body that has no stated length, but is an error when 3 of 10
    // promised bytes have come. Before the first byte it reports nothing.
    chain.parser.end();
    EXPECT_EQ(chain.events, c.events) << c.name;
  }
}

TEST(HttpResponseStreamTest, ParseErrorsAndOversizedBodiesStayInError) {
  // The second write is a valid response, yet it gets the same error: a parser that has failed
  // does not start afresh.
  Chain garbage;
  garbage.feed("SMTP 220 hello\r\n", 100);
  garbage.feed("HTTP/1.1 200 OK\r\n\r\n", 100);
  const std::string invalid = "error HttpError::HPE_INVALID_CONSTANT (28) invalid constant string";
  EXPECT_EQ(garbage.events, (std::vector<std::string>{invalid, invalid}));

  // The stated length of 12 is not refused by itself. The first write holds 4 body bytes and
  // passes; the second brings 8 more, 12 in all against a limit of 8, and fails. The third write
  // repeats the error.
  Chain oversized(8);
  oversized.feed("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n0123", 100);
  oversized.feed("456789ab", 100);
  oversized.feed("more", 100);
  const std::string too_large =
      "error HttpError::BODY_TOO_LARGE (0) the response body is longer than 8 bytes";
  EXPECT_EQ(oversized.events, (std::vector<std::string>{"metadata", too_large, too_large}));
}

// The stream reads one response: bytes after it (a second response on a kept-alive connection, or
// noise) are an error, never a second head, body or end.
TEST(HttpResponseStreamTest, BytesAfterTheResponseAreAnErrorAndNothingMore) {
  const std::string first = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none";
  const std::string after =
      "error HttpError::HPE_CLOSED_CONNECTION (13) data received after completed connection: close message";
  for (const std::string& rest :
       {std::string("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\ntwo"), std::string("garbage")}) {
    SCOPED_TRACE(rest);
    Chain chain;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The first response is 41 bytes long, so the piece that starts at byte 40 carries the final
    // "e" together with four stray bytes. The body must still be delivered before the error.
    chain.feed(first + rest, 5);
    chain.parser.end();
    // Both captures are collected before the first ASSERT, which could otherwise leave the test
    // with the output still redirected.
    const std::string logged =
        testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    ASSERT_GE(chain.events.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(chain.events.begin(), chain.events.begin() + 3),
              (std::vector<std::string>{"metadata", "body one", "end"}));
    // How many errors there are depends on how many pieces follow, so only their text is fixed.
    for (size_t i = 3; i < chain.events.size(); ++i) EXPECT_EQ(chain.events[i], after);
    EXPECT_EQ(logged, "");
  }
}

// A chunked body of one-byte chunks makes the parser hand over one byte at a time; the body still
// takes about its own size in memory, once.
TEST(HttpResponseStreamTest, BodyOfOneByteChunksTakesItsOwnSizeInMemory) {
  if (!kestrun_test::kResidentSizeIsMeaningful) GTEST_SKIP() << "resident size is not meaningful here";
  const size_t body_size = 8u * 1024 * 1024;
  std::string response = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Each body byte takes 6 bytes on the wire, so 8 MiB of body make 48 MiB of input. The extra 64
  // hold the 47 bytes of head and the 5 of the last chunk.
  response.reserve(body_size * 6 + 64);
  for (size_t i = 0; i < body_size; ++i) response += "1\r\nx\r\n";
  response += "0\r\n\r\n";

  // The limit equals the body size, so this also shows that a body of exactly the limit is
  // accepted.
  HttpResponseStream parser(body_size);
  BufferedByteStream body(body_size);
  pipe(parser, body);
  size_t delivered = 0;
  body.on_data = [&](bytes b) { delivered = b.size(); };
  // Reset only once the input is built, so that its 48 MiB do not count as growth.
  kestrun_test::reset_peak_resident();
  const size_t before = kestrun_test::peak_resident_bytes();
  for (size_t at = 0; at < response.size(); at += 65536) {
    parser.write(to_bytes(response.substr(at, 65536)));
  }
  EXPECT_EQ(delivered, body_size);
  // The allowance is 32 MiB for a body of 8 MiB, which leaves room for an old and a new buffer
  // side by side while the collector grows.
  EXPECT_LT(kestrun_test::peak_resident_bytes() - before, 4 * body_size);
}

// The collector's bound counts what it holds, so no growth step takes it past the limit.
TEST(HttpResponseStreamTest, BodyCollectorRefusesContentPastItsBound) {
  struct Case {
    // 3, 3 and 4 fill a bound of 10 exactly and pass; 6 and 5 make 11 and are refused, as is a
    // single chunk of 11. A bound of 0 lets everything through.
    std::vector<size_t> chunks;
    size_t bound;
    std::string outcome;
  } cases[] = {
      {{3, 3, 4}, 10, "body 10"},
      {{6, 5}, 10, "error UnknownError::BUFFER_LIMIT (11) the content would exceed 10 bytes"},
      {{11}, 10, "error UnknownError::BUFFER_LIMIT (11) the content would exceed 10 bytes"},
      {{1000, 24}, 0, "body 1024"},
  };
  for (const Case& c : cases) {
    BufferedByteStream body(c.bound);
    std::vector<std::string> events;
    body.on_data = [&](bytes b) {
      events.push_back("body " + std::to_string(b.size()));
      // Plain doubling could go from 6 to 12 with a bound of 10, so the capacity is checked as
      // well as the size. Without a bound the capacity is compared with itself and passes.
      EXPECT_LE(b.capacity(), c.bound ? c.bound : b.capacity());
    };
    body.on_read_error = [&](Error e) { events.push_back("error " + e.to_string()); };
    for (size_t size : c.chunks) body.write(bytes(size, 'b'));
    // Also called after a refused write, where it must add neither a body nor a second error.
    body.end();
    EXPECT_EQ(events, std::vector<std::string>{c.outcome});
  }
}

}  // namespace
}  // namespace brelt
