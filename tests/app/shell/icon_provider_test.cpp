// The application registers the web resources' icon tables as the bridge's icon provider, and the
// bundle as built holds every image and text the web resources read.
#include <gtest/gtest.h>

#include <string>

#include "app/conversation/email_web_code_manager.h"
#include "app/shell/application_main.h"
#include "shell_fixture.h"

namespace shell_test {
namespace {

using kestrun::AttachmentIconProvider;
using kestrun::EmailWebCodeManager;

// "data:image/png;base64," and the Base64 of the PNG signature.
constexpr char kPNGDataURL[] = "data:image/png;base64,iVBORw0KGgo";

class IconProviderTest : public ShellTest {
 protected:
  ~IconProviderTest() override { AttachmentIconProvider::setShared(nullptr); }
};

TEST_F(IconProviderTest, TheApplicationRegistersTheWebResourcesAsTheIconProvider) {
  AttachmentIconProvider::setShared(nullptr);
  kestrun::ApplicationEnvironment environment;
  environment.bundle = kui::BundleInfo{kIdentifier, "2.10", kVersion, KESTRUN_BUNDLE_RESOURCES};
  environment.shell = shellEnvironment();
  kestrun::Application application(std::move(environment), kestrun::EventLoop{[] {}, [] {}});

  std::shared_ptr<const AttachmentIconProvider> provider = AttachmentIconProvider::shared();
  ASSERT_EQ(provider, EmailWebCodeManager::iconProvider());
  EXPECT_EQ(provider->iconKeyForMimeType("audio/mp4"), "videoIconURL");
  EXPECT_EQ(provider->encodedIconForKey("videoIconURL"), EmailWebCodeManager::encodedIconMapping().at("videoIconURL"));
}

TEST_F(IconProviderTest, TheBundleAsBuiltHoldsEveryImageAndText) {
  for (const auto& [variable, icon] : EmailWebCodeManager::encodedIconMapping()) {
    EXPECT_EQ(icon.rfind(kPNGDataURL, 0), 0u) << variable;
  }
  EXPECT_EQ(EmailWebCodeManager::attachmentCloseIcon().rfind(kPNGDataURL, 0), 0u);
  const std::string* script = EmailWebCodeManager::bodyJavascript();
  const std::string* style = EmailWebCodeManager::bodyCSS();
  ASSERT_NE(script, nullptr);
  ASSERT_NE(style, nullptr);
  EXPECT_NE(script->find("function getHeight()"), std::string::npos);
  EXPECT_NE(style->find("kestrun-card"), std::string::npos);
}

}  // namespace
}  // namespace shell_test
