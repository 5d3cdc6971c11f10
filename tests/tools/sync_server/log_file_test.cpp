// The HTTPS side's log-file path: posts kept whole, scripted statuses, 100 Continue.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/trust_anchors.h"
#include "server_fixture.h"
#include "tools/sync_server/control_socket.h"
#include "tools/sync_server/log_file_sink.h"

namespace sync_server_test {
namespace {

// `status` is the code of the final response, while `header_lines` gathers the raw lines of each
// response in the exchange, so an interim 100 comes before the 200 that follows it.
struct Answer {
  long status = 0;
  std::vector<std::string> header_lines;
};

// libcurl hands over one complete header line at a time without a terminating zero, so the length
// is passed on and the line keeps its "\r\n". Returning a count other than `size * count` would
// abort the transfer.
size_t keep_header(char* data, size_t size, size_t count, void* answer) {
  static_cast<Answer*>(answer)->header_lines.emplace_back(data, size * count);
  return size * count;
}
// Without a write callback libcurl prints the body to standard output; the full count tells it
// that everything was taken.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// The text as one gzip stream, as the ledger finishes each burst of records.
std::string gzip(const std::string& text) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
            Z_OK);
  // `compressBound` allows for zlib's smaller wrapper; the 64 extra bytes leave room for the gzip
  // one, so that a single `deflate` call with Z_FINISH can reach the end of the stream.
  std::string out(compressBound(text.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  // Cuts off the unused zero bytes, which would otherwise stand between two streams joined with
  // `+`.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

class LogFileTest : public ServerTest {
 protected:
  // One request to the HTTPS side with libcurl; `headers` are sent as given.
  Answer send(const std::string& method, const std::string& path, const std::string& body,
              const std::vector<std::string>& headers) {
    Answer answer;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    curl_slist* list = nullptr;
    for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
    // libcurl does not copy the header list, so it has to live until the transfer is over.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> owned(list, curl_slist_free_all);
    const std::string url = "https://localhost:" + std::to_string(server_->resource_port()) + path;
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "POST") {
      // The body is not copied either. Its size is set separately because a gzip body may hold
      // zero bytes, at which a measured string would end.
      curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, body.data());
      curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, list);
    // After this wait libcurl sends the body even without a 100 Continue. Thirty seconds instead
    // of the default one keeps a slow server from being overtaken.
    curl_easy_setopt(easy.get(), CURLOPT_EXPECT_100_TIMEOUT_MS, 30000L);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, &keep_header);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &answer);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(easy.get(), CURLOPT_SSL_CTX_FUNCTION, &kestrun_host::use_default_trust_anchors);
    // An EXPECT, since ASSERT cannot be used in a function that returns a value; after a failure
    // before any response the status stays 0.
    EXPECT_EQ(curl_easy_perform(easy.get()), CURLE_OK);
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
  }
};

TEST_F(LogFileTest, KeepsEachPostAndAnswersTheScriptedStatuses) {
  start();
  // Each post takes the next status. Four are scripted for five posts, so the fifth shows the
  // return to 200.
  server_->resources().log_files().script({503, 503, 200, 404});
  std::vector<long> statuses;
  for (int i = 0; i < 5; ++i) {
    statuses.push_back(send("POST", "/logfile/install-7", "body " + std::to_string(i),
                            {"Content-Type: application/octet-stream", "Expect:"})
                           .status);
  }
  EXPECT_EQ(statuses, (std::vector<long>{503, 503, 200, 404, 200}));
  std::vector<sync_server::KeptLogFile> kept = server_->resources().log_files().kept();
  // Posts answered with 503 or 404 are kept as well as the accepted ones.
  ASSERT_EQ(kept.size(), 5u);
  EXPECT_EQ(kept[4].method, "POST");
  EXPECT_EQ(kept[4].path, "/logfile/install-7");
  // Header names are looked up in lower case, however the client wrote them.
  EXPECT_EQ(kept[4].headers["content-type"], "application/octet-stream");
  EXPECT_EQ(kept[4].body, "body 4");
  EXPECT_EQ(kept[0].status, 503);

  // The path exists but takes no GET, hence 405; a missing name or a second segment after
  // /logfile/ makes it an unknown path, hence 404.
  EXPECT_EQ(send("GET", "/logfile/install-7", "", {}).status, 405);
  EXPECT_EQ(send("POST", "/logfile/", "x", {}).status, 404);
  EXPECT_EQ(send("POST", "/logfile/a/b", "x", {}).status, 404);
}

TEST_F(LogFileTest, AnExpectingClientIsToldToGoOn) {
  start();
  Answer answer = send("POST", "/logfile/install-7", std::string(4096, 'x'),
                       {"Content-Type: application/octet-stream", "Expect: 100-continue"});
  EXPECT_EQ(answer.status, 200);
  ASSERT_FALSE(answer.header_lines.empty());
  // The interim response has to be the first thing received; a server that answered 200 straight
  // away would fail here.
  EXPECT_EQ(answer.header_lines[0], "HTTP/1.1 100 Continue\r\n");
  EXPECT_EQ(server_->resources().log_files().kept().at(0).body, std::string(4096, 'x'));
}

// The control socket tells the records of each post as kept, read as its content-encoding says: a
// body that cannot be read so is told apart from an empty one.
TEST_F(LogFileTest, TheControlSocketTellsEachPostsRecords) {
  start();
  sync_server::ControlSocket control(*server_, dir_.file("control.sock"));
  server_->resources().log_files().script({503});
  struct Post {
    std::string body;
    bool gzip;
  };
  // The first two posts are the same, as when a client retries after a 503: both must be listed,
  // each with its own status. The last one claims gzip for a body that is not.
  const Post posts[] = {{gzip("a\nb\n") + gzip("c\n"), true},
                        {gzip("a\nb\n") + gzip("c\n"), true},
                        {"plain\ntext", false},
                        {"", false},
                        {"not gzip", true}};
  for (const Post& post : posts)
    send("POST", "/logfile/install-7", post.body, {"Expect:", post.gzip ? "Content-Encoding: gzip" : "X-None: 1"});
  const std::string path = R"({"path":"/logfile/install-7",)";
  EXPECT_EQ(control.run(R"({"op":"log_files"})"),
            R"({"files":[)" + path + R"("readable":true,"records":["a","b","c"],"status":503},)" + path +
                R"("readable":true,"records":["a","b","c"],"status":200},)" + path +
                R"("readable":true,"records":["plain","text"],"status":200},)" + path +
                R"("readable":true,"records":[],"status":200},)" + path +
                R"("readable":false,"records":[],"status":200}],"ok":true})");
}

// A record that is not UTF-8 cannot be told as JSON text: the answer says so instead of leaving
// it out.
TEST_F(LogFileTest, TheControlSocketRefusesARecordItCannotTell) {
  start();
  sync_server::ControlSocket control(*server_, dir_.file("control.sock"));
  send("POST", "/logfile/install-7", "a\n\xff\xfe\n", {"Expect:"});
  const std::string answer = control.run(R"({"op":"log_files"})");
  // `rfind` with position 0 matches only at the start, so this is a prefix test. The readable
  // record "a" does not save the answer: one bad record turns the whole of it into an error.
  EXPECT_EQ(answer.rfind(R"({"error":"cannot tell a record of /logfile/install-7)", 0), 0u) << answer;
}

TEST(GzipRecordsTest, ReadsConcatenatedStreamsIntoRecords) {
  // The last record has no separator after it and still counts, while the "\n" that ends the first
  // stream adds no empty record.
  EXPECT_EQ(sync_server::gzip_records(gzip("a\nb\n") + gzip("c\nd"), "\n"),
            (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_TRUE(sync_server::gzip_records("not gzip", "\n").empty());
  // A body cut short is not a log file: its records must not pass for the whole.
  const std::string whole = gzip("a\nb\n") + gzip("c\nd\n");
  // The gzip trailer is eight bytes, a checksum and a length. Dropping four leaves all the text
  // decodable but the second stream unfinished, and the records of the complete first stream are
  // withheld too.
  EXPECT_TRUE(sync_server::gzip_records(whole.substr(0, whole.size() - 4), "\n").empty());
  // A long run inflates to more than one buffer after the last input byte is taken.
  const std::string run(1 << 20, 'x');
  EXPECT_EQ(sync_server::gzip_records(gzip(run + "\n"), "\n"), std::vector<std::string>{run});
}

TEST(GzipRecordsTest, ALogFileIsReadAsWhatItIsWithinTheLimit) {
  const std::string run(1 << 20, 'x');
  const std::string zipped = gzip(run + "\n" + run);
  struct Case {
    const char* name;
    std::string body;
    bool gzip;
    size_t limit;
    // No value means the body was refused, which differs from a vector without records.
    std::optional<std::vector<std::string>> records;
  };
  const Case cases[] = {
      {"plain text is split as it is", "a\nb", false, sync_server::kMaxLogFileText,
       std::vector<std::string>{"a", "b"}},
      {"up to the limit", zipped, true, 2 * run.size() + 1, std::vector<std::string>{run, run}},
      {"past the limit", zipped, true, 2 * run.size(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The zipped text is 1048576 + 1 + 1048576 = 2097153 bytes long once inflated. A limit of
    // exactly that passes, and one byte less gives no value.
    EXPECT_EQ(sync_server::log_file_records(c.body, c.gzip, "\n", c.limit), c.records);
  }
}

}  // namespace
}  // namespace sync_server_test
