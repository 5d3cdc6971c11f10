/*
 * Passes libcurl's TLS context to the core's API; a false answer fails the connection.
 */
#include "app/bridge/trust_anchors.h"

#include "core/api/api.h"

namespace kestrun_host {

CURLcode use_default_trust_anchors(CURL*, void* ssl_context, void*) {
  return libkestrun::Api::trust_core_authorities(ssl_context) ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

}  // namespace kestrun_host
