// The table of server environments: ports and paths, the copies, and keys decoded at run time.
#include "app/bridge/server_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using kestrun::serverEnv;
using kestrun::ServerEnvName;

std::string path_of(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return path == std::string::npos ? "" : url.substr(path);
}

TEST(ServerEnvTest, EveryEntryHasItsPortsPathsAndA32ByteKey) {
  struct Case {
    ServerEnvName name;
    const char* port;
    const char* scheme;  // of the download URLs
    const char* object_path;
  };
  // The port is a field of its own, separate from those inside the URLs: the local entry has 9005
  // here, while its body URL uses 9002 and its upload URL 9003.
  const Case cases[] = {
      {ServerEnvName::LocalDevelopment, "9005", "http://", "/s3_download"},
      {ServerEnvName::Staging, "443", "https://", "/s3_download"},
      {ServerEnvName::Production, "443", "https://", "/kestrun-attachments"},
      {ServerEnvName::DesktopProduction, "443", "https://", "/kestrun-attachments"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(serverEnv(c.name).host);
    const libkestrun::ServerEnv& env = serverEnv(c.name);
    EXPECT_FALSE(env.host.empty());
    EXPECT_EQ(env.port, c.port);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the URL begins with the scheme.
    EXPECT_EQ(env.body_url.rfind(c.scheme, 0), 0u);
    EXPECT_EQ(path_of(env.attachment_download_url), "/service/mail/attachment_download");
    EXPECT_EQ(path_of(env.body_url), "/service/mail/body");
    EXPECT_EQ(path_of(env.text_body_url), "/service/mail/text_body");
    EXPECT_EQ(path_of(env.object_download_url), c.object_path);
    // Shared links are https in each case, the local one included, whose body URL is plain http.
    EXPECT_EQ(env.shared_link_url.rfind("https://", 0), 0u);
    EXPECT_EQ(path_of(env.shared_link_url), "/s");
    EXPECT_EQ(path_of(env.upload_url), "/upload");
    EXPECT_EQ(env.signing_key.size(), 32u);
    EXPECT_TRUE(env.extra_bytes.empty());
  }
  EXPECT_EQ(serverEnv(ServerEnvName::LocalDevelopment).body_url, "http://127.0.0.1:9002/service/mail/body");
  EXPECT_EQ(serverEnv(ServerEnvName::LocalDevelopment).upload_url, "http://127.0.0.1:9003/upload");
}

TEST(ServerEnvTest, CopiesDifferOnlyInTheirSyncHostAndShareTheirKey) {
  const libkestrun::ServerEnv& staging = serverEnv(ServerEnvName::Staging);
  for (ServerEnvName copy :
       {ServerEnvName::Staging2, ServerEnvName::Staging3, ServerEnvName::Staging4, ServerEnvName::Staging5}) {
    // The staging copies must match even in their host, unlike the production variants below.
    const libkestrun::ServerEnv& env = serverEnv(copy);
    EXPECT_EQ(env.host, staging.host);
    EXPECT_EQ(env.upload_url, staging.upload_url);
    EXPECT_EQ(env.signing_key, staging.signing_key);
  }
  const libkestrun::ServerEnv& production = serverEnv(ServerEnvName::Production);
  for (ServerEnvName own_host :
       {ServerEnvName::AndroidProduction, ServerEnvName::DesktopProduction, ServerEnvName::IosProduction}) {
    // A copy, not a reference, so that overwriting its host below leaves the table's entry alone.
    libkestrun::ServerEnv env = serverEnv(own_host);
    EXPECT_NE(env.host, production.host);
    env.host = production.host;
    EXPECT_EQ(env.port, production.port);
    libkestrun::ServerUrls urls, production_urls;
    env.copy_urls(urls);
    production.copy_urls(production_urls);
    EXPECT_EQ(urls.body_url, production_urls.body_url);
    EXPECT_EQ(urls.object_download_url, production_urls.object_download_url);
    EXPECT_EQ(urls.upload_url, production_urls.upload_url);
    EXPECT_EQ(env.signing_key, production.signing_key);
  }
  // The three keys are distinct, and none is all one byte (a decoding gone wrong).
  const auto& local = serverEnv(ServerEnvName::LocalDevelopment).signing_key;
  EXPECT_NE(local, staging.signing_key);
  EXPECT_NE(local, production.signing_key);
  EXPECT_NE(staging.signing_key, production.signing_key);
  // The count includes the first byte itself, so it reaches 32 only when all bytes of a 32-byte
  // key are equal.
  for (const auto* key : {&local, &staging.signing_key, &production.signing_key})
    EXPECT_NE(std::count(key->begin(), key->end(), (*key)[0]), 32);
  // Compares addresses, not contents: repeated calls must return the same object, so an entry
  // built anew on each call would fail.
  EXPECT_EQ(&serverEnv(ServerEnvName::DesktopProduction), &serverEnv(ServerEnvName::DesktopProduction));
}

}  // namespace
