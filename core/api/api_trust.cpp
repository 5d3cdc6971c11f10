// The authorities the host's own HTTPS clients trust: a copy of the core's default TLS context's
// store, so that the hooks, the event ledger and the core's connections trust the same anchors.
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "brelt/tls_filter.h"
#include "core/api/api.h"

namespace libkestrun {

bool Api::trust_core_authorities(void* ssl_context) {
  X509_STORE* anchors = SSL_CTX_get_cert_store(brelt::TlsFilter::default_context());
  if (!anchors) return false;
  X509_STORE* store = X509_STORE_new();
  if (!store) return false;
  // A copy taken under the store's lock, so an anchor added meanwhile cannot tear it.
  STACK_OF(X509)* certificates = X509_STORE_get1_all_certs(anchors);
  bool ok = certificates != nullptr;
  for (int i = 0; ok && i < sk_X509_num(certificates); ++i) {
    ok = X509_STORE_add_cert(store, sk_X509_value(certificates, i)) == 1;
  }
  sk_X509_pop_free(certificates, X509_free);
  if (!ok) {
    X509_STORE_free(store);
    return false;
  }
  SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_context), store);  // takes the store, frees the old
  return true;
}

}  // namespace libkestrun
