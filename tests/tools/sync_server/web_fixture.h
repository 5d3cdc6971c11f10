// A sync server in process whose sign-in services the test reaches over HTTPS with the libcurl
// transfer the application's bridge uses, signing maker-account calls with the tests' own OAuth 1
// signer.
#pragma once

#include <regex>
#include <string>

#include "oauth1_signer.h"
#include "server_fixture.h"
#include "tools/sync_server/control_socket.h"
#include "tools/sync_server/maker_accounts.h"
#include "web_client.h"

namespace sync_server_test {

class WebTest : public ServerTest {
 protected:
  void start_web() {
    start();
    settings_ = server_->web().client_settings();
    control_ = std::make_unique<sync_server::ControlSocket>(*server_, dir_.file("control.sock"));
  }

  // "https://localhost:PORT/1" + path, as the client builds it.
  std::string api_url(const std::string& path) const { return "https://" + settings_.api_host + "/1" + path; }
  std::string web_url(const std::string& path) const { return "https://" + settings_.web_host + path; }

  OAuthSigner consumer() const { return {settings_.consumer_key, settings_.consumer_secret, "", ""}; }
  OAuthSigner as_user(const Json& credentials) const {
    return {settings_.consumer_key, settings_.consumer_secret, credentials["token"].string_value(),
            credentials["secret"].string_value()};
  }

  // One maker-account call: the fields as a form (POST) or query (GET), the OAuth header, and the
  // application's name and version headers.
  WebReply call(const std::string& method, const std::string& path, const Fields& fields, const OAuthSigner& signer,
                const Fields& extra = {}) {
    const std::string url = api_url(path);
    std::vector<std::string> headers = {"Authorization: " + signer.authorization(method, url, fields, extra),
                                        "X-Harnvik-App-Name: KestrunMail", "X-Harnvik-App-Version: 2.4",
                                        "User-Agent: KestrunTests/1"};
    if (method == "POST") return web_.post(url, form_body(fields), headers);
    return web_.get(fields.empty() ? url : url + "?" + form_body(fields), headers);
  }

  static Json json(const WebReply& reply) {
    std::string error;
    return Json::parse(reply.body, error);
  }

  // "/login" with a sample account's address and password; the reply.
  WebReply login(const std::string& email, const std::string& password, const std::string& role = "") {
    Fields fields = {{"email", email}, {"password", password}, {"locale", "en"}};
    if (!role.empty()) fields.emplace_back("require_role", role);
    return call("POST", "/login", fields, consumer());
  }

  static const sync_server::SampleMakerAccount& maker(size_t index) {
    return sync_server::sample_maker_accounts().at(index);
  }

  // Signs in the personal sample account; its credentials reply.
  Json personal_credentials() { return json(login(maker(0).account.email, maker(0).password)); }

  // A control command's answer, as the program's control socket gives it.
  Json control(const std::string& line) {
    std::string error;
    return Json::parse(control_->run(line), error);
  }

  // The value of the hidden form field `name` on an HTML page.
  static std::string form_value(const std::string& page, const std::string& name) {
    std::smatch match;
    const std::regex pattern("name=\"" + name + "\" value=\"([^\"]*)\"");
    return std::regex_search(page, match, pattern) ? match[1].str() : "";
  }

  sync_server::ClientSettings settings_;
  std::unique_ptr<sync_server::ControlSocket> control_;
  WebClient web_;
};

}  // namespace sync_server_test
