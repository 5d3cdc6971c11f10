// What the tests of the live queries share: a delegate that writes down every message as a line, the
// id of any row, and a bridge over a whole core without a server whose store the test fills
// directly (the core's own test rows), with a signed-in user "U1" on device "DEVICE-1" and its
// mail account "A" (me@example.com).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "api_store_rows.h"
#include "app/bridge/lib_kestrun.h"
#include "app/bridge/query_handler.h"
#include "bridge_fixture.h"
#include "core/accounts/account_manager_impl.h"
#include "core/accounts/user_manager_impl.h"
#include "core/foundation/json_kv_store.h"
#include "core/foundation/memory_store.h"
#include "core_fixture.h"

namespace kestrun_test {

inline std::string rowID(const kestrun::QueryObject& object) {
  struct {
    std::string operator()(const kestrun::Item& v) const { return v.itemID(); }
    std::string operator()(const kestrun::Email& v) const { return v.emailID(); }
    std::string operator()(const kestrun::ConvoItem& v) const { return v.convoItemId(); }
    std::string operator()(const kestrun::Contact& v) const { return v.contactID(); }
    std::string operator()(const kestrun::List& v) const { return v.listID(); }
    std::string operator()(const kestrun::AutoSwipe& v) const { return v.autoSwipeID(); }
    std::string operator()(const kestrun::ItemRow& v) const { return v.itemID(); }
  } id;
  return std::visit(id, object);
}

inline std::vector<std::string> rowIDs(const std::optional<std::vector<kestrun::QueryObject>>& objects) {
  std::vector<std::string> ids;
  if (objects) {
    for (const kestrun::QueryObject& object : *objects) ids.push_back(rowID(object));
  }
  return ids;
}

// An upper-case version-4 UUID text: 8-4-4-4-12 upper-case hexadecimal digits, version 4.
inline bool isUpperUUID(const std::optional<std::string>& text) {
  if (!text || text->size() != 36 || (*text)[14] != '4') return false;
  for (size_t i = 0; i < text->size(); ++i) {
    const char c = (*text)[i];
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? c != '-' : !std::isdigit(static_cast<unsigned char>(c)) && (c < 'A' || c > 'F'))
      return false;
  }
  return true;
}

// Decimal digits, a point and exactly six decimals.
inline bool isSixDecimalNumber(const std::string& text) {
  const size_t point = text.find('.');
  if (point == 0 || point == std::string::npos || text.size() - point - 1 != 6) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i != point && !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// "[s,r]", a missing index written "-".
inline std::string pathText(const kui::IndexPath& path) {
  std::string text = "[";
  for (size_t i = 0; i < path.length(); ++i) {
    if (i > 0) text += ",";
    text += path.at(i) == kestrun::kNoIndex ? "-" : std::to_string(path.at(i));
  }
  return text + "]";
}

// Every message as a line: "will", "returned <rows held>", "row <type> <old> <new> <id>",
// "section <type> <old> <new> <info>", "did", "finished", "error". Main thread only.
class RecordingDelegate : public kestrun::KSQueryHandlerDelegate {
 public:
  void queryWillUpdate(kestrun::KSQueryHandler&) override { lines.push_back("will"); }
  void querySectionUpdated(const std::optional<std::string>& info, int32_t type, int32_t oldIndex,
                           int32_t newIndex, kestrun::KSQueryHandler&) override {
    lines.push_back("section " + std::to_string(type) + " " + std::to_string(oldIndex) + " " +
                    std::to_string(newIndex) + " " + info.value_or("(none)"));
  }
  void queryDataUpdated(const kestrun::QueryObject& object, int32_t type, const kui::IndexPath& oldPath,
                        const kui::IndexPath& newPath, kestrun::KSQueryHandler&) override {
    lines.push_back("row " + std::to_string(type) + " " + pathText(oldPath) + " " + pathText(newPath) + " " +
                    rowID(object));
  }
  void queryDidUpdate(kestrun::KSQueryHandler&) override { lines.push_back("did"); }
  void queryReturned(kestrun::KSQueryHandler& handler) override {
    lines.push_back("returned " + std::to_string(handler.count()));
  }
  void queryFinished(kestrun::KSQueryHandler&) override { lines.push_back("finished"); }
  void queryError(kestrun::KSQueryHandler&) override { lines.push_back("error"); }

  std::vector<std::string> lines;
};

class QueryBridgeTest : public BridgeTest {
 protected:
  static constexpr char kDevice[] = "DEVICE-1";
  static constexpr char kAddress[] = "me@example.com";

  QueryBridgeTest() {
    auto store = std::make_shared<libkestrun::MemoryStore>();
    libkestrun::JsonKvStore(store).set_json(
        libkestrun::kUserDocKey,
        jsonette::Json::object{{"user_id", "U1"}, {"device_id", kDevice}, {"device_secret", "SECRET"}});
    libkestrun::JsonKvStore(store).set_json(
        libkestrun::AccountManagerImpl::kAccountsKey,
        jsonette::Json(jsonette::Json::array{jsonette::Json::object{
            {"accountID", "A"}, {"emailAddress", kAddress}, {"authenticated", true}}}));
    libkestrun::Overrides overrides;
    overrides.kv_store = store;
    libkestrun::Config config = testCoreConfig(dir_.path());
    // On disk in the test's folder: an in-memory database of the same name is shared by every core
    // of the process.
    config.in_memory_database = false;
    auto fail = [](auto&&...) { return libkestrun::HttpResponse{}; };
    auto core = std::make_unique<libkestrun::Api>(std::move(config), std::move(overrides), fail, fail);
    kestrun::Api::setApi(core);
  }

  // A handler with a recording delegate.
  std::shared_ptr<kestrun::KSQueryHandler> newHandler() {
    auto handler = std::make_shared<kestrun::KSQueryHandler>();
    handler->setDelegate(delegate_);
    return handler;
  }
  // Runs the main queue; the lines delivered, which are then forgotten.
  std::vector<std::string> delivered() {
    loop_->drain();
    return std::exchange(delegate_->lines, {});
  }

  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
};

}  // namespace kestrun_test
