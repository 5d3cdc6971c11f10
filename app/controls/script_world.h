// The isolated script world of the application's pages (e-mail bodies, the compose editor,
// signatures, a provider's sign-in): every user script, message handler and evaluation of the
// application runs there, out of reach of the page's own scripts.
#pragma once

namespace kestrun {

inline constexpr char kScriptWorld[] = "kestrun";

}  // namespace kestrun
