// The headers' tests: the bundle as built (for the images) and a real core without a server (its
// store filled directly) behind the bridge, holding conversation "I" with e-mails whose people are
// contacts of the store, so that the headers show Email values as the bridge hands them out. Texts
// are measured by the fixed-advance measurer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api_store_rows.h"
#include "app/bridge/lib_kestrun.h"
#include "app/conversation/cell/kt_manual_resizing.h"
#include "app/conversation/email_height_cache.h"
#include "bridge_fixture.h"
#include "core/model/ks_email.h"
#include "core_fixture.h"
#include "ui/kit/bundle.h"

namespace kestrun_test {

// Records what a header reports to its row.
class RecordingCellController : public kestrun::EmailThreadCellController {
 public:
  void collapsedViewClicked() override { calls.push_back("collapsedViewClicked"); }
  void headerClicked(const kui::Event& /*event*/) override { calls.push_back("headerClicked"); }
  void replyButtonPressed() override { calls.push_back("replyButtonPressed"); }
  void replyAllButtonPressed() override { calls.push_back("replyAllButtonPressed"); }
  void forwardButtonPressed() override { calls.push_back("forwardButtonPressed"); }
  void webviewHeightChanged() override { calls.push_back("webviewHeightChanged"); }
  void popupClicked() override { calls.push_back("popupClicked"); }

  std::vector<std::string> calls;
};

// One e-mail of the store: its sender and recipients are contact ids of people().
struct StoredEmail {
  StoredEmail(std::string id, std::string sender, std::vector<std::string> toIDs, std::vector<std::string> ccIDs = {},
              std::vector<std::string> bccIDs = {},
              libkestrun::EmailSendState state = libkestrun::EmailSendState::None, bool isRead = true)
      : emailID(std::move(id)), from(std::move(sender)), to(std::move(toIDs)), cc(std::move(ccIDs)),
        bcc(std::move(bccIDs)), sendState(state), read(isRead) {}

  std::string emailID;
  std::string from;
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::vector<std::string> bcc;
  libkestrun::EmailSendState sendState;
  bool read;
};

class EmailHeaderTest : public BridgeTest {
 protected:
  // Created at 2026-03-01 09:30 UTC.
  static constexpr int64_t kCreatedAt = 1772357400000;

  EmailHeaderTest() {
    // The bundle as built, for the header's images.
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{kBundleIdentifier, "4.1", kBundleVersion, KESTRUN_BUNDLE_RESOURCES}));
    libkestrun::Config config = testCoreConfig(dir_.path());
    // On disk in the test's folder: an in-memory database of the same name is shared by every core
    // of the process.
    config.in_memory_database = false;
    auto fail = [](auto&&...) { return libkestrun::HttpResponse{}; };
    auto core = std::make_unique<libkestrun::Api>(std::move(config), libkestrun::Overrides{}, fail, fail);
    kestrun::Api::setApi(core);
    store_rows({conversation("I", libkestrun::ItemState::Inbox, 300)});
    change_store([](DBContext& context) {
      for (const auto& [id, name] : people()) {
        libkestrun::internal::LocalContact row;
        row.set_CONTACTID(id);
        row.set_EMAILADDRESS(id + "@x.example");
        row.set_NAME(name);
        row.set_FULLDISPLAYNAME(name);
        row.set_SHORTDISPLAYNAME(name.substr(0, name.find(' ')));
        context.insertContact(row);
      }
    });
  }
  ~EmailHeaderTest() override { kestrun::EmailHeightCache::purgeCache(); }

  static std::vector<std::pair<std::string, std::string>> people() {
    return {{"anna", "Anna Berg"}, {"bob", "Bob Stone"}, {"carl", "Carl Frost"}, {"dora", "Dora Lind"}};
  }

  // Writes the e-mail into conversation "I" and reads it back through the bridge.
  static kestrun::Email store(const StoredEmail& stored) {
    Email row = message(stored.emailID, "I", kCreatedAt);
    row.set_MFROMID(stored.from);
    row.set_SENDSTATE(stored.sendState);
    row.set_READ(stored.read);
    store_rows({}, {row});
    change_store([&](DBContext& context) {
      for (const std::string& id : stored.to) context.addToRecipient(id, stored.emailID);
      for (const std::string& id : stored.cc) context.addCcRecipient(id, stored.emailID);
      for (const std::string& id : stored.bcc) context.addBccRecipient(id, stored.emailID);
    });
    std::optional<kestrun::Email> email = kestrun::Api::emailWithID(stored.emailID);
    EXPECT_TRUE(email.has_value()) << stored.emailID;
    return *email;
  }

  // The read flag the core holds now, once its work queued so far has run.
  static bool readInCore(const std::string& emailID) {
    run_on(BridgeProbe::core(), [] {});
    std::optional<kestrun::Email> email = kestrun::Api::emailWithID(emailID);
    return email && email->read();
  }
};

}  // namespace kestrun_test
