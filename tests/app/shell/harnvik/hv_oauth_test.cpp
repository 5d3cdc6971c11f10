// OAuth 1 signing against the published examples of RFC 5849 and OAuth Core 1.0, the protocol's
// percent-encoding, and the parameters and key a credential store signs with.
#include "app/shell/harnvik/hv_oauth.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>
#include <string>

namespace harnvik {
namespace {

// Signs fixed requests and compares the signature, URL and body with the expected text, then tests
// the encoder alone, and last the store that supplies the key and the protocol parameters. The
// first part hands in nonce, timestamp and key ready-made, so its results repeat exactly; the
// store makes its own, so there the test checks ranges and differences. This helper reads one
// quoted field of the Authorization header and gives an empty string when the field or the header
// is absent.
std::string authorizationField(const HVURLRequest& request, const std::string& name) {
  std::smatch found;
  const std::string header = request.valueForHeader("Authorization").value_or("");
  return std::regex_search(header, found, std::regex(name + "=\"([^\"]*)\"")) ? found[1].str() : "";
}

TEST(HVOAuthTest, SignaturesOfThePublishedExamples) {
  const struct {
    const char* name;
    const char* method;
    const char* url;
    HVParameters parameters;
    // Consumer secret and token secret, already joined by "&" as the signer expects them.
    const char* signingKey;
    const char* signature;  // as the Authorization header carries it
    const char* url_sent;
    const char* body;
  } cases[] = {
      {"RFC 5849 1.2",
       "GET",
       "http://photos.example.net/photos",
       {{"oauth_consumer_key", "dpf43f3p2l4k3l03"},
        {"oauth_token", "nnpp935s01sl7vtp"},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", "137131202"},
        {"oauth_nonce", "chapoH"},
        {"file", "vacation.jpg"},
        {"size", "original"}},
       "kd94hf93k423kf44&pfkkdhi9sl3r4s00",
       "MdpQcU8iPSUjWoN%2FUDMsK2sui9I%3D",
       "http://photos.example.net/photos?file=vacation.jpg&size=original",
       ""},
      {"OAuth Core 1.0 A.5, with the version",
       "GET",
       "http://photos.example.net/photos",
       {{"file", "vacation.jpg"},
        {"size", "original"},
        {"oauth_version", "1.0"},
        {"oauth_nonce", "kllo9940pd9333jh"},
        {"oauth_timestamp", "1191242096"},
        {"oauth_token", "nnpp935s01sl7vtp"},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_consumer_key", "dpf43f3p2l4k3l03"}},
       "kd94hf93k423kf44&pfkkdhi9sl3r4s00",
       "tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D",
       "http://photos.example.net/photos?file=vacation.jpg&size=original",
       ""},
      // RFC 5849 3.4.1: repeated names sorted by value, encoded text encoded again, empty values.
      // The signature is the HMAC-SHA1 of the base string the RFC prints, under the key given.
      {"RFC 5849 3.4.1",
       "POST",
       "http://example.com/request",
       {{"b5", "=%3D"},
        {"a3", "a"},
        {"c@", ""},
        {"a2", "r b"},
        {"oauth_consumer_key", "9djdj82h48djs9d2"},
        {"oauth_token", "kkg2d1bg8f75shh5"},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", "137131201"},
        {"oauth_nonce", "7d8f3e4a"},
        {"c2", ""},
        {"a3", "2 q"}},
       "j49sk3j29djd&dh893hdasih9",
       "r6%2FTJjbCOr97%2F%2BUU0NsvSne7s5g%3D",
       "http://example.com/request",
       "b5=%3D%253D&a3=a&c%40=&a2=r%20b&c2=&a3=2%20q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HVURLRequest request = HVOAuthSignedRequest(c.url, c.method, c.parameters, c.signingKey);
    // The header carries the Base64 signature percent-encoded, so "/" appears as %2F, "+" as %2B
    // and the closing "=" as %3D.
    EXPECT_EQ(authorizationField(request, "oauth_signature"), c.signature);
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.url, c.url_sent);
    // For a POST the other parameters go into the body in the order given, though the signature
    // sorts them. The value "=%3D" shows the encoding: "=" becomes %3D and "%" becomes %25, which
    // gives %3D%253D. For a GET they go into the query and the body stays empty.
    EXPECT_EQ(request.body, c.body);
    // Only the protocol parameters travel in the header.
    EXPECT_EQ(authorizationField(request, "file"), "");
    EXPECT_NE(authorizationField(request, "oauth_token"), "");
    EXPECT_EQ(request.valueForHeader("content-type"),
              std::string(c.method) == "POST"
                  ? std::optional<std::string>("application/x-www-form-urlencoded")
                  : std::nullopt);
  }
}

TEST(HVOAuthTest, PercentEncodingKeepsOnlyTheUnreservedCharacters) {
  // Encoding works byte by byte with upper-case digits, so the two UTF-8 bytes of an accented
  // letter give %C3%A9. The text with a zero byte needs its length of 3 spelled out, or it would
  // end after "a".
  const std::pair<std::string, std::string> cases[] = {
      {"abcXYZ0189-._~", "abcXYZ0189-._~"}, {" ", "%20"},
      {"*+/%=&?", "%2A%2B%2F%25%3D%26%3F"}, {"caf\xc3\xa9", "caf%C3%A9"},
      {std::string("a\0b", 3), "a%00b"},    {"\x7f\x80\xff", "%7F%80%FF"},
      {":/?#[]@!$'(),;", "%3A%2F%3F%23%5B%5D%40%21%24%27%28%29%2C%3B"},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(HVPercentEncode(text), encoded) << encoded;
  // A space becomes %20 here and not "+", and a name with an empty value keeps its "=".
  EXPECT_EQ(HVFormEncode({{"a b", "c&d"}, {"e", ""}}), "a%20b=c%26d&e=");
}

TEST(HVOAuthTest, StoreSignsWithTheAccessTokenElseTheRequestToken) {
  HVCredentialStore store("ck", "c&s");
  // Asks the store anew on each call. A multimap keeps repeated names, so the counts below would
  // reveal a parameter sent twice. The list is held in a variable so that both iterators belong to
  // the same one.
  auto parameters = [&] {
    const HVParameters list = store.oauthParameters();
    return std::multimap<std::string, std::string>(list.begin(), list.end());
  };
  // Both halves are encoded before they are joined: "c&s" becomes "c%26s". The "&" stays even when
  // there is no token secret, as OAuth 1 requires.
  EXPECT_EQ(store.signingKey(), "c%26s&");
  EXPECT_EQ(parameters().count("oauth_token"), 0u);

  store.setRequestToken("rt");
  store.setRequestTokenSecret("r/s");
  EXPECT_EQ(store.signingKey(), "c%26s&r%2Fs");
  EXPECT_EQ(parameters().find("oauth_token")->second, "rt");

  // The request token is still set at this point, so the access token has to win over it in both
  // the key and the parameters.
  store.setAccessToken("at");
  store.setAccessTokenSecret("as");
  EXPECT_EQ(store.signingKey(), "c%26s&as");

  // Whole seconds are read on both sides of the calls, so the timestamp must lie between them even
  // if the clock ticks in the middle.
  const auto before =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const std::multimap<std::string, std::string> first = parameters();
  const std::multimap<std::string, std::string> second = parameters();
  const auto after =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  for (const char* name : {"oauth_consumer_key", "oauth_nonce", "oauth_signature_method", "oauth_timestamp",
                           "oauth_version", "oauth_token"}) {
    EXPECT_EQ(first.count(name), 1u) << name;
  }
  EXPECT_EQ(first.find("oauth_consumer_key")->second, "ck");
  EXPECT_EQ(first.find("oauth_token")->second, "at");
  EXPECT_EQ(first.find("oauth_signature_method")->second, "HMAC-SHA1");
  EXPECT_EQ(first.find("oauth_version")->second, "1.0");
  const long long stamp = std::stoll(first.find("oauth_timestamp")->second);
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  // A fresh nonce for every request: the service refuses one it has seen.
  EXPECT_GE(first.find("oauth_nonce")->second.size(), 16u);
  EXPECT_NE(first.find("oauth_nonce")->second, second.find("oauth_nonce")->second);
}

}  // namespace
}  // namespace harnvik
