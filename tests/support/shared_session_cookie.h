// A cookie of the local HTTPS server's host left in the program's shared network session, as a
// page the user visited would leave one: the tests of pages that must not carry it (bodies,
// compose pages) first show that the shared session does. Main thread, real web engine.
#pragma once

#include <gtest/gtest.h>

#include "tools/https_test_server/https_test_server.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/web_view.h"

namespace kestrun_test {

// Scripts "/login" on `server` to set the cookie, loads it twice in a view of the shared session
// and checks that the second load sent the cookie back.
inline void leaveSharedSessionCookie(https_test_server::HttpsTestServer& server) {
  https_test_server::Reply login;
  login.body = "<p>signed in</p>";
  login.headers = {{"Content-Type", "text/html"}, {"Set-Cookie", "session=tracked; Path=/; Secure; SameSite=None"}};
  server.script("/login", login);
  auto signIn = kui::WebView::make();
  signIn->setSubresourceRules({{"https"}, {}});
  for (const char* target : {"/login", "/login?again"}) {
    signIn->loadURL(server.url(target));
    ASSERT_TRUE(kui::testing::waitFor([&] { return !signIn->isLoading(); })) << "loading " << target;
  }
  ASSERT_EQ(server.requests("/login").size(), 2u);
  ASSERT_EQ(server.requests("/login")[1].headers.count("cookie"), 1u) << "the shared session keeps the cookie";
}

}  // namespace kestrun_test
