// The OAuth 1 verifier on its own: the published examples of the signature base string and of an
// HMAC-SHA1 signature, where parameters come from, hostile Authorization headers, and the nonce
// window.
#include "tools/sync_server/oauth1.h"

#include <gtest/gtest.h>

namespace sync_server {
namespace {

HttpRequest example_request() {
  // The example request of RFC 5849, section 3.4.1.1, sent over HTTPS.
  HttpRequest request;
  request.method = "POST";
  request.path = "/request";
  // Chosen for its awkward parts: "%3D%253D" must decode once, to "=%3D", "c%40=" is the name "c@"
  // with an empty value, and a3 comes again in the body.
  request.query = "b5=%3D%253D&a3=a&c%40=&a2=r%20b";
  request.headers["host"] = "Example.com:443";
  request.headers["content-type"] = "application/x-www-form-urlencoded";
  request.headers["authorization"] =
      "OAuth realm=\"Example\", oauth_consumer_key=\"9djdj82h48djs9d2\", oauth_token=\"kkg2d1bg8f75shh5\", "
      "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"137131201\", oauth_nonce=\"7d8f3e4a\", "
      "oauth_signature=\"bYT5CMsGcbgUdFHObYMEfcx6bsw%3D\"";
  // "c2" without "=" counts as a parameter with an empty value, and the "+" of a form is a space,
  // so the second a3 is "2 q".
  request.body = "c2&a3=2+q";
  return request;
}

TEST(OAuth1Test, BaseStringTakesQueryBodyAndHeaderParametersSortedAndEncodedOnce) {
  OAuthCall call;
  std::string error;
  ASSERT_TRUE(read_oauth_call(example_request(), &call, &error)) << error;
  EXPECT_EQ(call.base_url, "https://example.com/request");
  EXPECT_EQ(call.consumer_key, "9djdj82h48djs9d2");
  EXPECT_EQ(call.token, "kkg2d1bg8f75shh5");
  EXPECT_EQ(call.signature, "bYT5CMsGcbgUdFHObYMEfcx6bsw=");
  EXPECT_EQ(call.param("a2"), "r b");
  // The two a3 values are ordered by value, "2 q" before "a". The realm and oauth_signature take
  // no part in the base, though both stand in the header.
  EXPECT_EQ(signature_base(call),
            "POST&https%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26"
            "c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26"
            "oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5");

  // A body that is not a form takes no part.
  HttpRequest json = example_request();
  json.headers["content-type"] = "application/json";
  // A fresh call, so that nothing read from the form request can reach the checks below.
  call = OAuthCall();
  ASSERT_TRUE(read_oauth_call(json, &call, &error));
  EXPECT_EQ(call.param("c2"), "");
  // The body still holds "c2&a3=2+q"; with the type changed to JSON, none of it may reach the base
  // string.
  EXPECT_EQ(signature_base(call).find("c2"), std::string::npos);
}

TEST(OAuth1Test, SignatureIsTheHmacSha1OfTheBaseUnderBothSecrets) {
  const std::string base =
      "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3Ddpf43f3p2l4k3l03%26"
      "oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1191242096%26"
      "oauth_token%3Dnnch734d00sl2jdk%26oauth_version%3D1.0%26size%3Doriginal";
  // A fixed answer computed elsewhere, so the signing is checked against more than itself. The
  // later checks use the verifier's own signature and show how it is compared.
  EXPECT_EQ(hmac_sha1_signature(base, "kd94hf93k423kf44", "pfsferu6ol9j7j98"), "tR3+Ty81lMeYAr/Fid0kMTYa/WM=");

  OAuthCall call;
  std::string error;
  HttpRequest request = example_request();
  ASSERT_TRUE(read_oauth_call(request, &call, &error));
  // The example's signature belongs to other secrets, so the call is signed again with the two
  // used here.
  call.signature = hmac_sha1_signature(signature_base(call), "consumer", "token");
  EXPECT_TRUE(signature_matches(call, "consumer", "token"));
  EXPECT_FALSE(signature_matches(call, "consumer", ""));
  EXPECT_FALSE(signature_matches(call, "consumer2", "token"));
  // One character short: a signature that is merely a prefix of the right one must not match.
  call.signature.pop_back();
  EXPECT_FALSE(signature_matches(call, "consumer", "token"));
}

TEST(OAuth1Test, MalformedOrIncompleteCallsAreRefusedWithAReason) {
  // An array rather than a pointer, because the text holds a NUL: the length has to come from
  // sizeof, less the terminator, or the string would end there.
  static const char kNul[] = "OAuth oauth_consumer_key=\"\0\xff\", ";
  // A complete set of parameters that the last part of this test shows to be accepted. Several
  // cases below add to it or cut it, so that the change is what gets them refused.
  const std::string good =
      "oauth_consumer_key=\"k\", oauth_nonce=\"n\", oauth_timestamp=\"5\", oauth_signature=\"s\", "
      "oauth_signature_method=\"HMAC-SHA1\"";
  // The huge time stamp has 20 digits, more than 64 bits can hold, and the long nonce has 257
  // characters.
  const struct {
    const char* name;
    std::string authorization;
  } cases[] = {
      {"another scheme", "Basic " + good},
      {"scheme only", "OAuth"},
      {"unterminated quote", "OAuth oauth_consumer_key=\"k"},
      {"no quotes", "OAuth oauth_consumer_key=k"},
      {"empty name", "OAuth =\"k\""},
      {"junk after a value", "OAuth oauth_consumer_key=\"k\"x, oauth_nonce=\"n\""},
      {"repeated parameter", "OAuth " + good + ", oauth_nonce=\"m\""},
      {"no signature", "OAuth oauth_consumer_key=\"k\", oauth_nonce=\"n\", oauth_timestamp=\"5\""},
      {"plain text method", "OAuth " + good.substr(0, good.find("HMAC")) + "PLAINTEXT\""},
      {"version 2", "OAuth " + good + ", oauth_version=\"2.0\""},
      {"time stamp with a sign", "OAuth oauth_consumer_key=\"k\", oauth_nonce=\"n\", oauth_timestamp=\"-5\", "
                                 "oauth_signature=\"s\", oauth_signature_method=\"HMAC-SHA1\""},
      {"huge time stamp", "OAuth oauth_consumer_key=\"k\", oauth_nonce=\"n\", oauth_timestamp=\"99999999999999999999\", "
                          "oauth_signature=\"s\", oauth_signature_method=\"HMAC-SHA1\""},
      {"nul and high bytes", std::string(kNul, sizeof(kNul) - 1) + good},
      {"nonce too long to keep", "OAuth oauth_consumer_key=\"k\", oauth_nonce=\"" + std::string(257, 'n') +
                                     "\", oauth_timestamp=\"5\", oauth_signature=\"s\", "
                                     "oauth_signature_method=\"HMAC-SHA1\""},
  };
  for (const auto& c : cases) {
    HttpRequest request;
    request.method = "POST";
    request.path = "/1/login";
    request.headers["host"] = "localhost:1";
    request.headers["authorization"] = c.authorization;
    OAuthCall call;
    std::string error;
    EXPECT_FALSE(read_oauth_call(request, &call, &error)) << c.name;
    // A refusal must also say why, since the caller has nothing else to report.
    EXPECT_FALSE(error.empty()) << c.name;
  }

  HttpRequest good_request;
  good_request.method = "POST";
  good_request.path = "/1/login";
  good_request.headers["authorization"] = "OAuth " + good;
  OAuthCall call;
  std::string error;
  EXPECT_FALSE(read_oauth_call(good_request, &call, &error)) << "no Host header";
  good_request.headers["host"] = "localhost:8443";
  // The same request passes once a host is there. Its time stamp of 5 is no obstacle, since age is
  // judged by NonceWindow and not while the header is read.
  EXPECT_TRUE(read_oauth_call(good_request, &call, &error)) << error;
  EXPECT_EQ(call.base_url, "https://localhost:8443/1/login");
}

TEST(OAuth1Test, NonceWindowRefusesReplaysAndTimeStampsOutsideTheSkew) {
  // 600 seconds are allowed either way. With the clock at 10000, a stamp of 9399 is 601 behind and
  // 10601 is 601 ahead, so both are refused, while 10600 lies exactly on the limit and is
  // accepted.
  NonceWindow window(600);
  OAuthCall call;
  call.consumer_key = "k";
  call.nonce = "n1";
  call.timestamp = "10000";
  EXPECT_TRUE(window.accept(call, 10000));
  EXPECT_FALSE(window.accept(call, 10001)) << "replayed";
  // The nonce and the time stamp stay as they were, so the token alone makes this a different
  // call.
  call.token = "t";
  EXPECT_TRUE(window.accept(call, 10001)) << "another token may use the nonce";
  call.nonce = "n2";
  call.timestamp = "9399";
  EXPECT_FALSE(window.accept(call, 10000)) << "too old";
  call.timestamp = "10601";
  EXPECT_FALSE(window.accept(call, 10000)) << "too far ahead";
  call.timestamp = "10600";
  // Both refused calls carried n2 as well, and the nonce is still good here.
  EXPECT_TRUE(window.accept(call, 10000));
}

}  // namespace
}  // namespace sync_server
