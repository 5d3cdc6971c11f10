// Any bytes as a request to the sync server's HTTPS side, through what its sign-in services read
// of it: the request head and body, form fields, cookies and the OAuth 1 call with its signature
// base. Nothing may crash, and percent-encoding must read back as what was encoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/sync_server/http_request.h"
#include "tools/sync_server/oauth1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (sync_server::url_decode(sync_server::url_encode(bytes), false) != bytes) std::abort();

  std::string error;
  std::optional<sync_server::HttpRequest> request = sync_server::parse_http_request(bytes, 1 << 20, &error);
  if (!request) return 0;
  sync_server::FormData form;
  sync_server::parse_form(*request, &form);
  sync_server::request_fields(*request);
  sync_server::request_cookie(*request, "provider_session");
  sync_server::OAuthCall call;
  if (sync_server::read_oauth_call(*request, &call, &error)) {
    sync_server::signature_matches(call, "consumer", "token");
    sync_server::NonceWindow window(600);
    window.accept(call, 1000000);
  }
  return 0;
}
