// The HTTPS side: bodies and attachments for signed requests, refused for bad signatures, missing
// for unknown e-mails, and uploads read back from object storage. The requests are written and
// signed here with OpenSSL directly.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "server_fixture.h"
#include "tools/sync_server/base64.h"
#include "tools/sync_server/control_socket.h"
#include "tools/sync_server/sample_mailbox.h"

namespace sync_server_test {
namespace {

using Params = Json::object;

// The parsed answer to one request. A status of 0 means that the connection, the handshake or the
// reading of an HTTP/1.1 head failed, so a test that expects 400 is not satisfied by a dropped
// connection.
struct Response {
  int status = 0;
  std::string head;  // the status line and headers
  std::string body;
};

// Sends `request` as it is over a fresh TLS connection that trusts only `authority` and reads the
// response to the end; status 0 when there was none.
Response exchange(uint16_t port, const std::string& authority, const std::string& request) {
  Response response;
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  // The BIO reads straight from `authority` without copying it, so the string has to outlive the
  // BIO; it does, as both last for this call.
  BIO* pem = BIO_new_mem_buf(authority.data(), static_cast<int>(authority.size()));
  X509* anchor = PEM_read_bio_X509(pem, nullptr, nullptr, nullptr);
  // The store takes its own reference to the certificate, which is why `anchor` is still freed
  // below.
  X509_STORE_add_cert(SSL_CTX_get_cert_store(context), anchor);
  // Without this a client handshake goes through whatever the certificate. With it, a server whose
  // chain does not lead to `authority` makes SSL_connect fail.
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  SSL* ssl = SSL_new(context);
  // The certificate must be for this name too. The next call is separate: it sends the name to the
  // server in the handshake and checks nothing.
  SSL_set1_host(ssl, "localhost");
  SSL_set_tlsext_host_name(ssl, "localhost");
  // The steps stop at the first failure, and the cleanup below runs either way.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && SSL_set_fd(ssl, fd) == 1 &&
      SSL_connect(ssl) == 1) {
    SSL_write(ssl, request.data(), static_cast<int>(request.size()));
    std::string text;
    char buffer[16384];
    // Content-Length is not looked at: the loop runs until the server closes or the read fails.
    // That is why requests that expect a normal answer ask for "Connection: close".
    int n;
    while ((n = SSL_read(ssl, buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(n));
    size_t head_end = text.find("\r\n\r\n");
    if (text.rfind("HTTP/1.1 ", 0) == 0 && head_end != std::string::npos) {
      // "HTTP/1.1 " takes 9 characters, so the three digits of the status start at offset 9.
      response.status = std::stoi(text.substr(9, 3));
      response.head = text.substr(0, head_end);
      // The 4 skips the blank line's "\r\n\r\n". The rest is taken as bytes, so NULs in a picture
      // or an attachment survive.
      response.body = text.substr(head_end + 4);
    }
  }
  SSL_free(ssl);
  // SSL_set_fd leaves the descriptor to the caller, so SSL_free does not close it.
  close(fd);
  X509_free(anchor);
  BIO_free(pem);
  SSL_CTX_free(context);
  // OpenSSL's error queue belongs to the thread. Errors left by a failed exchange could otherwise
  // be taken for those of a later call.
  ERR_clear_error();
  return response;
}

// Sends `body` as it stands, binary or not, with a Content-Length that matches it. Requests with
// wrong headers go through exchange directly.
Response post(uint16_t port, const std::string& authority, const std::string& path,
              const std::string& content_type, const std::string& body) {
  return exchange(port, authority,
                  "POST " + path + " HTTP/1.1\r\nHost: localhost\r\nContent-Type: " + content_type +
                      "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                      body);
}

// Gives 32 lowercase hex digits for MD5's 16 bytes, with leading zeros kept by "%02x".
std::string md5_hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  char hex[3];
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    snprintf(hex, sizeof(hex), "%02x", digest[i]);
    out += hex;
  }
  return out;
}

// The signature of string fields: MD5 of the key, "name:value" pairs in name order joined by ",",
// and the nonce.
std::string sign(const std::map<std::string, std::string>& fields, const std::string& nonce) {
  // The key's raw bytes go first. With the fields b=2 and a=1 and the nonce 5, the text hashed is
  // the key followed by "a:1,b:2" and "5".
  std::vector<unsigned char> key = test_key();
  std::string text(key.begin(), key.end());
  bool first = true;
  // std::map iterates in name order, which is the order the signature needs; no sorting is done
  // here.
  for (const auto& [name, value] : fields) {
    text += (first ? "" : ",") + name + ":" + value;
    first = false;
  }
  return md5_hex(text + nonce);
}

// Escapes the values but not the names, which must therefore be plain already. Every byte of a
// value other than a letter or digit is escaped, so "acct-example-com" is sent as
// "acct%2Dexample%2Dcom".
std::string form_encode(const std::map<std::string, std::string>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += name + "=";
    for (unsigned char c : value) {
      char escaped[4];
      snprintf(escaped, sizeof(escaped), "%%%02X", c);
      body += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(escaped);
    }
  }
  return body;
}

// Gives each test a running server, a signed-in client with one mailbox added, and that mailbox's
// snapshot. The tests take e-mail ids from the snapshot and sign their HTTPS requests with the
// credentials in state_.
class ResourceTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    start();
    // Has to come before any signed request: credentials() reads the user, the device and its
    // secret from the state filled in here.
    client_ = signed_in(&state_);
    // ASSERT in SetUp keeps the test body from running against a mailbox that was not added.
    ASSERT_TRUE(add_account(*client_, "maya.lind@example.com", "sample-com-password").is_object());
    snapshot_ = snapshot(*client_, "acct-example-com");
  }

  // These three take part in every signature made by signed_request and are sent along as fields.
  std::map<std::string, std::string> credentials() const {
    return {{"user_id", state_["user_id"].string_value()},
            {"device_id", state_["device_id"].string_value()},
            {"device_secret", state_["device_secret"].string_value()}};
  }

  // The request fields of a download signed over `signed_fields` plus the credentials.
  std::string signed_request(std::map<std::string, std::string> signed_fields, bool corrupt = false) const {
    // Milliseconds since the epoch, so the nonce is taken from the clock each time a request is
    // signed.
    const std::string nonce = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::system_clock::now().time_since_epoch())
                                                 .count());
    auto fields = credentials();
    // The signature covers the caller's fields and the credentials, but `fields`, which is what
    // gets sent, has only the credentials. The account and e-mail ids travel in the path, so a
    // path that names other ids than the signed ones must fail.
    signed_fields.insert(fields.begin(), fields.end());
    std::string sig = sign(signed_fields, nonce);
    // Swapping the first digit for "0" or "1" always changes it, and the signature keeps its
    // length and its form.
    if (corrupt) sig[0] = sig[0] == '0' ? '1' : '0';
    fields["sig"] = sig;
    fields["nonce"] = nonce;
    return form_encode(fields);
  }

  // Posts to the resource port, trusting the server's own authority. The caller must sign the same
  // ids that it puts into `path`.
  Response download(const std::string& path, const std::string& body) {
    return post(server_->resource_port(), server_->authority_pem(), path, "application/x-www-form-urlencoded",
                body);
  }

  // Holds the user_id, device_id and device_secret of the signed-in client, and serves to
  // authenticate a second connection as the same device.
  Json state_;
  Json snapshot_;
  std::unique_ptr<SyncClient> client_;
};

TEST_F(ResourceTest, SignedBodyRequestsAreAnsweredAndOthersRefused) {
  const Json email = snapshot_["docs"]["email"][0];
  const std::string id = email["_id"].string_value();
  const std::map<std::string, std::string> ids = {{"account_id", "acct-example-com"}, {"email_id", id}};
  // An empty `content` means that the body is not compared.
  struct Case {
    const char* name;
    std::string path;
    std::string body;
    int status;
    std::string content;
  };
  // 403 and 404 are kept apart on purpose: a signature that does not fit the path gives 403, while
  // a good signature for an e-mail or account the user does not have gives 404. "signed for
  // another e-mail" has a valid signature over "other", but its path names a different id.
  const std::vector<Case> cases = {
      {"HTML body", "/service/mail/body/acct-example-com/" + id, signed_request(ids), 200,
       email["conversation"].string_value()},
      {"bad signature", "/service/mail/body/acct-example-com/" + id, signed_request(ids, true), 403, ""},
      {"signed for another e-mail", "/service/mail/body/acct-example-com/" + id,
       signed_request({{"account_id", "acct-example-com"}, {"email_id", "other"}}), 403, ""},
      {"unknown e-mail", "/service/mail/body/acct-example-com/nope",
       signed_request({{"account_id", "acct-example-com"}, {"email_id", "nope"}}), 404, ""},
      {"account the user lacks", "/service/mail/body/acct-example-net/" + id,
       signed_request({{"account_id", "acct-example-net"}, {"email_id", id}}), 404, ""},
      {"no credentials", "/service/mail/body/acct-example-com/" + id, "sig=00&nonce=1", 403, ""},
      {"unknown path", "/service/mail/nothing", signed_request(ids), 404, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Response response = download(c.path, c.body);
    EXPECT_EQ(response.status, c.status);
    if (!c.content.empty()) {
      EXPECT_EQ(response.body, c.content);
    }
  }
  Response text = download("/service/mail/text_body/acct-example-com/" + id, signed_request(ids));
  EXPECT_EQ(text.status, 200);
  // No "<" at all may be left. The check after this one keeps an empty body from passing as text
  // without tags.
  EXPECT_EQ(text.body.find('<'), std::string::npos) << text.body;
  EXPECT_FALSE(text.body.empty());
}

TEST_F(ResourceTest, AttachmentBytesAreTheSamplesAndUploadsComeBackFromStorage) {
  // The first e-mail of the sample whose body refers to an attachment.
  std::string email_id, attachment_id, size;
  // Takes the ids from the mail itself, as a client would, instead of fixing them here.
  for (const Json& email : snapshot_["docs"]["email"].array_items()) {
    const std::string& html = email["conversation"].string_value();
    size_t at = html.find("<kestrun-attach data-id=\"");
    if (at == std::string::npos) continue;
    // The length of the opening just found, its quote included, so `at` stands on the id's first
    // character.
    at += 25;
    email_id = email["_id"].string_value();
    attachment_id = html.substr(at, html.find('"', at) - at);
    // Searched from the id onwards, so that it finds this attachment's size; 11 is the length of
    // the text up to and including the quote.
    at = html.find("data-size=\"", at) + 11;
    size = html.substr(at, html.find('"', at) - at);
    break;
  }
  // Without an attachment in the sample, the ids below would be empty and the downloads would show
  // nothing.
  ASSERT_FALSE(attachment_id.empty());
  Response attachment =
      download("/service/mail/attachment_download/acct-example-com/" + email_id + "/" + attachment_id,
               signed_request(
                   {{"account_id", "acct-example-com"}, {"email_id", email_id}, {"part_id", attachment_id}}));
  EXPECT_EQ(attachment.status, 200);
  EXPECT_EQ(std::to_string(attachment.body.size()), size) << "the size the body announces";
  EXPECT_EQ(
      download("/service/mail/attachment_download/acct-example-com/" + email_id + "/att-none",
               signed_request(
                   {{"account_id", "acct-example-com"}, {"email_id", email_id}, {"part_id", "att-none"}}))
          .status,
      404);

  // An upload of bytes that are not text, as multipart form fields and a file.
  std::string file;
  // 7 and 256 have no common factor, so each run of 256 bytes holds every byte value, NUL, CR and
  // LF among them. 3000 bytes go through all of them many times over.
  for (int i = 0; i < 3000; ++i) file += static_cast<char>(i * 7);
  const std::string nonce = "1796000000000";
  std::map<std::string, std::string> fields = credentials();
  // The upload's path names nothing, so unlike a download it sends the ids as fields, and all of
  // them are signed.
  fields.insert({{"account_id", "acct-example-com"},
                 {"email_id", "SENT-9"},
                 {"filename", "scan.bin"},
                 {"filesize", std::to_string(file.size())},
                 {"uuid", "ATT-1"}});
  // Signed before "sig" and "nonce" join the map. Were the nonce added first, it would be signed
  // as a field as well as at the end.
  fields["sig"] = sign(fields, nonce);
  fields["nonce"] = nonce;
  const std::string boundary = "kestrun-test-boundary";
  std::string body;
  // Each part opens with "--" and the boundary; the last boundary, after the file, also ends in
  // "--" to close the body.
  for (const auto& [name, value] : fields)
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
            "\r\n";
  body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"scan.bin\"\r\n" +
          "Content-Type: application/octet-stream\r\n\r\n" + file + "\r\n--" + boundary + "--\r\n";
  Response uploaded = post(server_->resource_port(), server_->authority_pem(), "/upload",
                           "multipart/form-data; boundary=" + boundary, body);
  ASSERT_EQ(uploaded.status, 200) << uploaded.body;
  std::string error;
  // The URL is made from the account, the e-mail and the uuid. The file name is not in it; the
  // download below adds it to the path and signs it too, with the uuid now called "attachment_id".
  EXPECT_EQ(Json::parse(uploaded.body, error)["url"],
            Json("kestrun://s3_download/acct-example-com/SENT-9/ATT-1"));

  Response stored = download("/s3_download/acct-example-com/SENT-9/ATT-1/scan.bin",
                             signed_request({{"account_id", "acct-example-com"},
                                             {"email_id", "SENT-9"},
                                             {"attachment_id", "ATT-1"},
                                             {"filename", "scan.bin"}}));
  EXPECT_EQ(stored.status, 200);
  EXPECT_EQ(stored.body, file);
}

// While the mailbox's grant stands revoked its files are refused to the user's devices, whether
// they exist or not; authorised again, each is answered as before.
TEST_F(ResourceTest, ARevokedMailboxsFilesAreRefusedUntilItIsAuthorisedAgain) {
  const std::string id = snapshot_["docs"]["email"][0]["_id"].string_value();
  const std::map<std::string, std::string> ids = {{"account_id", "acct-example-com"}, {"email_id", id}};
  // The mail exists but "att-none" and "ATT-1" do not, so the list holds both files that can be
  // served and files that cannot.
  const std::vector<std::pair<std::string, std::map<std::string, std::string>>> requests = {
      {"/service/mail/body/acct-example-com/" + id, ids},
      {"/service/mail/text_body/acct-example-com/" + id, ids},
      {"/service/mail/attachment_download/acct-example-com/" + id + "/att-none",
       {{"account_id", "acct-example-com"}, {"email_id", id}, {"part_id", "att-none"}}},
      {"/s3_download/acct-example-com/" + id + "/ATT-1/scan.bin",
       {{"account_id", "acct-example-com"},
        {"email_id", id},
        {"attachment_id", "ATT-1"},
        {"filename", "scan.bin"}}},
  };
  // Keeps what each request gives while the mailbox is authorised; the last loop compares against
  // it.
  std::vector<int> before;
  for (const auto& [path, fields] : requests) before.push_back(download(path, signed_request(fields)).status);
  // Makes sure that at least one file is really served, or the refusals below would say little.
  ASSERT_EQ(before.front(), 200);

  ASSERT_TRUE(server_->revoke_account("acct-example-com"));
  for (const auto& [path, fields] : requests)
    EXPECT_EQ(download(path, signed_request(fields)).status, 403) << path;

  // Authenticates a new connection with the same state. The requests stay signed with the same
  // device's credentials before and after the revocation.
  auto again = connect();
  again->authenticate(state_);
  const Json reply =
      again->request("ACCOUNT_UPDATE", Params{{"account_id", "acct-example-com"},
                                              {"credentials", Params{{"password", "sample-com-password"}}}});
  ASSERT_TRUE(reply["error"].is_null()) << reply.dump();
  for (size_t i = 0; i < requests.size(); ++i)
    EXPECT_EQ(download(requests[i].first, signed_request(requests[i].second)).status, before[i])
        << requests[i].first;
}

TEST_F(ResourceTest, MalformedRequestsAreRefused) {
  // Sent raw, because post would put the headers right. In "multipart cut short" the 9 bytes
  // announced are all there ("--b", "ab" and two line ends); what is missing is the closing
  // boundary.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not HTTP", "hello\r\n\r\n"},
      {"a GET", "GET /service/mail/body/a/b HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"chunked", "POST /upload HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"huge length", "POST /upload HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n"},
      {"length that is not a number", "POST /upload HTTP/1.1\r\nContent-Length: -1\r\n\r\n"},
      {"multipart without boundary",
       "POST /upload HTTP/1.1\r\nContent-Type: multipart/form-data\r\nContent-Length: 4\r\n\r\nabcd"},
      {"multipart cut short",
       "POST /upload HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: "
       "9\r\n\r\n--b\r\nab\r\n"},
      {"JSON that is not an object",
       "POST /upload HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n[]"},
  };
  for (const auto& [name, raw] : cases) {
    SCOPED_TRACE(name);
    // The server has to answer 400: closing without a word gives status 0 and fails.
    EXPECT_EQ(exchange(server_->resource_port(), server_->authority_pem(), raw).status, 400);
  }
  // Still serving.
  const std::string id = snapshot_["docs"]["email"][0]["_id"].string_value();
  EXPECT_EQ(download("/service/mail/body/acct-example-com/" + id,
                     signed_request({{"account_id", "acct-example-com"}, {"email_id", id}}))
                .status,
            200);
}

TEST_F(ResourceTest, TheDaysPictureFilesAreServedByName) {
  std::filesystem::create_directories(server_->pictures_directory());
  std::ofstream(server_->pictures_directory() + "/3-7-2015.json") << R"({"showDate":"3-7-2015"})";
  // The length is given because the bytes contain a NUL; from the literal alone the string would
  // end after two of the six.
  std::ofstream(server_->pictures_directory() + "/3-7-2015.jpg", std::ios::binary) << std::string("\xff\xd8\0jpg", 6);
  // This file does exist in the directory, so the 404 expected below comes from its name and not
  // from its absence.
  std::ofstream(server_->pictures_directory() + "/notes.txt") << "not a picture";
  // A plain GET without credentials or signature: pictures are served to requests that carry
  // neither.
  auto get = [&](const std::string& path) {
    return exchange(server_->resource_port(), server_->authority_pem(),
                    "GET " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
  };
  Response description = get("/kestrun-zero-inbox/3-7-2015.json");
  EXPECT_EQ(description.status, 200);
  EXPECT_EQ(description.body, R"({"showDate":"3-7-2015"})");
  Response image = get("/kestrun-zero-inbox/3-7-2015.jpg");
  EXPECT_EQ(image.status, 200);
  EXPECT_EQ(image.body, std::string("\xff\xd8\0jpg", 6));
  // Four ways to miss: a day without a file, a file of another kind, a path that climbs out of the
  // directory, and a suffix with no name before it.
  for (const char* missing : {"/kestrun-zero-inbox/3-8-2015.jpg", "/kestrun-zero-inbox/notes.txt",
                              "/kestrun-zero-inbox/../sync.sqlite", "/kestrun-zero-inbox/.json"}) {
    EXPECT_EQ(get(missing).status, 404) << missing;
  }
}

// A page that loads a remote picture from the server shows a test what it sent: each request for a
// pictures-directory file is kept with its headers, found or not, and told by the control socket;
// a header that is not UTF-8 is told escaped, not dropped. Pictures found set the cookie a test
// asks for, so that it can see whether a page sends it back.
TEST_F(ResourceTest, PictureRequestsAreKeptWithTheirHeaders) {
  std::filesystem::create_directories(server_->pictures_directory());
  std::ofstream(server_->pictures_directory() + "/probe.jpg", std::ios::binary) << "jpg";
  const std::string socket = dir_.file("control.sock");
  // The tests call run() with the JSON text directly; no client connects to the socket.
  sync_server::ControlSocket control(*server_, socket);
  std::string error;
  // Set before the first request, as the answers to pictures that are found are expected to carry
  // it.
  ASSERT_EQ(Json::parse(control.run(R"({"op":"picture_cookie","value":"probe=1"})"), error)["ok"], Json(true));
  // The last Referer has two bytes that are not UTF-8 and a backslash of its own, so that the
  // escaping of both can be seen.
  const struct {
    const char* name;
    std::string extraHeaders;
    int status;
    bool setsCookie;
  } cases[] = {
      {"probe.jpg", "Cookie: session=1\r\nReferer: https://example.org/page\r\n", 200, true},
      {"missing.jpg", "", 404, false},
      {"probe.jpg", "Referer: https://example.org/\xe9t\xe9\\x\r\n", 200, true},
  };
  for (const auto& c : cases) {
    const Response answer =
        exchange(server_->resource_port(), server_->authority_pem(),
                 std::string("GET /kestrun-zero-inbox/") + c.name + " HTTP/1.1\r\nHost: localhost\r\n" +
                     c.extraHeaders + "Connection: close\r\n\r\n");
    EXPECT_EQ(answer.status, c.status) << c.name;
    // Compares finding the header with expecting it, so the 404 is also checked for not setting a
    // cookie.
    EXPECT_EQ(answer.head.find("\r\nSet-Cookie: probe=1; Path=/") != std::string::npos, c.setsCookie)
        << answer.head;
  }
  // Other requests are not pictures' and are not kept.
  EXPECT_EQ(exchange(server_->resource_port(), server_->authority_pem(),
                     "GET /pictures/probe.jpg HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n")
                .status,
            400);

  const Json answer = Json::parse(control.run(R"({"op":"picture_fetches"})"), error);
  ASSERT_EQ(answer["ok"], Json(true)) << answer.dump();
  const auto& fetches = answer["fetches"].array_items();
  // Three of the four requests: the missing picture counts, and the one under "/pictures/" does
  // not.
  ASSERT_EQ(fetches.size(), 3u) << answer.dump();
  EXPECT_EQ(fetches[0]["name"], Json("probe.jpg"));
  // Header names are looked up in lower case, though they were sent as "Cookie" and "Referer".
  EXPECT_EQ(fetches[0]["headers"]["cookie"], Json("session=1"));
  EXPECT_EQ(fetches[0]["headers"]["referer"], Json("https://example.org/page"));
  EXPECT_EQ(fetches[1]["name"], Json("missing.jpg"));
  EXPECT_TRUE(fetches[1]["headers"]["cookie"].is_null());
  EXPECT_EQ(fetches[1]["headers"]["host"], Json("localhost"));
  // Each stray byte turns into the four characters "\xe9", and the backslash that was sent is
  // doubled, so a real "\x" in a header cannot be mistaken for an escaped byte.
  EXPECT_EQ(fetches[2]["headers"]["referer"], Json(R"(https://example.org/\xe9t\xe9\\x)"));
}

// Mail delivered with an attachment names it at its body's end as the sample's do, and the
// resource side serves its bytes.
TEST_F(ResourceTest, DeliveredAttachmentsAreNamedInTheBodyAndServed) {
  sync_server::ControlSocket control(*server_, dir_.file("control.sock"));
  std::string error;
  const Json delivered = Json::parse(
      control.run(R"({"op":"deliver","account_id":"acct-example-com","from_name":"Ola","from_address":)"
                  R"("ola@nowhere.example","subject":"Map","html":"<p>The map</p>","attachment_name":)"
                  R"("route & map.txt","attachment_type":"text/plain","attachment_content":"north, then east\n"})"),
      error);
  ASSERT_EQ(delivered["ok"], Json(true)) << delivered.dump();
  // Other documents may be announced as well, so the wait matches on p_id, which equals the
  // item_id that the delivery returned.
  const Json email = client_->wait_for_notification("DOCUMENT", [&](const Json& p) {
    return p["doc_type"] == Json("email") && p["doc"]["p_id"] == delivered["item_id"];
  })["params"]["doc"];
  const std::string html = email["conversation"].string_value();
  const std::string opening = "<p>The map</p><kestrun-attach data-id=\"";
  // The attachment's element must follow the delivered HTML directly, with nothing between them.
  ASSERT_EQ(html.rfind(opening, 0), 0u) << html;
  const std::string attachment_id = html.substr(opening.size(), html.find('"', opening.size()) - opening.size());
  // The "&" of the name is escaped for the attribute. The size is 17: "north, then east" has 16
  // characters, and the "\n" in the JSON is one newline.
  EXPECT_NE(html.find("data-name=\"route &amp; map.txt\" data-type=\"text/plain\" data-size=\"17\">"),
            std::string::npos)
      << html;

  const std::string email_id = email["_id"].string_value();
  const Response attachment =
      download("/service/mail/attachment_download/acct-example-com/" + email_id + "/" + attachment_id,
               signed_request(
                   {{"account_id", "acct-example-com"}, {"email_id", email_id}, {"part_id", attachment_id}}));
  EXPECT_EQ(attachment.status, 200);
  EXPECT_EQ(attachment.body, "north, then east\n");

  // Any bytes come through base64 and are served whole.
  const char raw[] = "\x00\xff\r\n\xc3\x28 route\r\n\x00";
  // sizeof counts the terminator that the compiler adds, so 1 is taken off; the NUL written at the
  // end stays, which makes 15 bytes.
  const std::string bytes(raw, sizeof raw - 1);
  const Json binary = Json::parse(
      control.run(R"({"op":"deliver","account_id":"acct-example-com","from_name":"Ola","from_address":)"
                  R"("ola@nowhere.example","subject":"Map","html":"<p>Bytes</p>","attachment_name":"map.bin",)"
                  R"("attachment_base64":")" + sync_server::base64(bytes) + "\"}"),
      error);
  ASSERT_EQ(binary["ok"], Json(true)) << binary.dump();
  const Json binaryEmail = client_->wait_for_notification("DOCUMENT", [&](const Json& p) {
    return p["doc_type"] == Json("email") && p["doc"]["p_id"] == binary["item_id"];
  })["params"]["doc"];
  const std::string binaryHtml = binaryEmail["conversation"].string_value();
  // 9 is the length of the text up to and including the opening quote.
  const size_t idAt = binaryHtml.find("data-id=\"") + 9;
  const std::string binaryID = binaryHtml.substr(idAt, binaryHtml.find('"', idAt) - idAt);
  // The size is that of the decoded bytes, 15, and not of the 20 base64 characters that were sent.
  EXPECT_NE(binaryHtml.find("data-size=\"" + std::to_string(bytes.size()) + "\""), std::string::npos) << binaryHtml;
  const std::string binaryEmailID = binaryEmail["_id"].string_value();
  const Response served =
      download("/service/mail/attachment_download/acct-example-com/" + binaryEmailID + "/" + binaryID,
               signed_request(
                   {{"account_id", "acct-example-com"}, {"email_id", binaryEmailID}, {"part_id", binaryID}}));
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, bytes);
}

// Here the rule is turned round: a shared link needs no signature, and sending credentials to it
// is itself refused with 400.
TEST_F(ResourceTest, SharedLinksAreServedOnlyToRequestsWithoutFields) {
  std::filesystem::create_directories(server_->shared_directory() + "/SH-1");
  // The space in the name shows that the path is decoded, since the request asks for
  // "plan%20v2.txt".
  std::ofstream(server_->shared_directory() + "/SH-1/plan v2.txt", std::ios::binary) << "shared";
  // "out of the folder" hides its slashes as "%2f", so a check made only before decoding would not
  // see them.
  const struct {
    const char* name;
    std::string path, body;
    int status;
  } cases[] = {
      {"no fields", "/s/SH-1/plan%20v2.txt", "", 200},
      {"credentials sent", "/s/SH-1/plan%20v2.txt", signed_request({}), 400},
      {"unknown file", "/s/SH-1/other.txt", "", 404},
      {"out of the folder", "/s/..%2f..%2fsync.sqlite/x", "", 404},
      {"dot file", "/s/SH-1/.hidden", "", 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Response response = download(c.path, c.body);
    EXPECT_EQ(response.status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(response.body, "shared");
    }
  }
  // All five requests are counted, those refused or not found along with the one that was served.
  EXPECT_EQ(server_->resources().served("s"), 5u);
}

// A client that connects and then falls silent, before the handshake or halfway through its
// request, is closed by the server instead of holding a thread for ever. The read's own limit is
// far above the server's and only keeps a faulty server from hanging the test.
using ResourceIdleTest = ServerTest;

TEST_F(ResourceIdleTest, SilentConnectionsAreClosed) {
  // Started here with arguments of its own. That is why this test uses ServerTest: the SetUp of
  // ResourceTest would already have started the server without them.
  start(48u << 20, 100);
  // The second text is built with its length, 6, because it contains a zero byte.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"nothing sent", ""},
      {"half a TLS hello", std::string("\x16\x03\x01\x00\xff\x01", 6)},
  };
  for (const auto& [name, sent] : cases) {
    SCOPED_TRACE(name);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // When these 60 seconds run out recv returns -1, not 0, so a server that keeps the connection
    // open fails the check below.
    timeval guard{60, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof(guard));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server_->resource_port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    if (!sent.empty()) {
      ASSERT_EQ(send(fd, sent.data(), sent.size(), 0), static_cast<ssize_t>(sent.size()));
    }
    char byte;
    ssize_t n;
    // Reads past anything the server may send before it closes, so that only the end of the
    // connection is judged.
    while ((n = recv(fd, &byte, 1, 0)) > 0) {
    }
    // 0 is an orderly close by the server; -1 would be the guard running out or another error.
    EXPECT_EQ(n, 0) << "the server kept the connection open";
    close(fd);
  }
}

}  // namespace
}  // namespace sync_server_test
