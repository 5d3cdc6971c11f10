// Hands the process's web certificate allowances (ui/kit/web_certificate_allowances.h) to a
// WebKit network session: the session then accepts each certificate on its host despite the TLS
// errors it raises there. A certificate that does not parse is logged and left out.
//
// Threads: main thread only.
#pragma once

#include <webkit/webkit.h>

namespace kui::gtk {

void applyWebCertificateAllowances(WebKitNetworkSession* session);

}  // namespace kui::gtk
