/*
 * Parses each allowed certificate from its PEM text and registers it with the session for its
 * host; a bad entry is skipped and the rest still apply.
 */
#include "ui/kit/gtk/certificate_allowances.h"

#include <string>

#include "ui/kit/log.h"
#include "ui/kit/web_certificate_allowances.h"

namespace kui::gtk {

void applyWebCertificateAllowances(WebKitNetworkSession* session) {
  for (const WebCertificateAllowance& allowance : webCertificateAllowances()) {
    GError* error = nullptr;
    GTlsCertificate* certificate =
        g_tls_certificate_new_from_pem(allowance.certificatePEM.c_str(), -1, &error);
    if (certificate == nullptr) {
      Log::error("a certificate allowed for " + allowance.host + " does not parse: " + error->message);
      g_error_free(error);
      continue;
    }
    webkit_network_session_allow_tls_certificate_for_host(session, certificate, allowance.host.c_str());
    // The parse returned a reference owned here, so each pass drops it.
    g_object_unref(certificate);
  }
}

}  // namespace kui::gtk
