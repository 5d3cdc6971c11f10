// The bridge set up over a core that already holds the user's mail account "A" (address
// me@home.example) and its alias me@work.example, as an earlier run left them, with no server; and
// builders of the core objects that the value classes wrap, made outside any store (their rows set
// directly). Texts are measured by the fixed-advance measurer: in the 2-point font every character
// is 1 point wide.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "app/bridge/lib_kestrun.h"
#include "bridge_fixture.h"
#include "core_fixture.h"
#include "core/accounts/account_manager_impl.h"
#include "core/foundation/json_kv_store.h"
#include "core/foundation/memory_store.h"
#include "ui/kit/font.h"
#include "ui/kit/text_measurer.h"

namespace kestrun_test {

inline const kui::Font kOnePointFont{"Helvetica Neue", 2, kui::Font::kRegularWeight, 0};

class ValuesTest : public BridgeTest {
 protected:
  using Json = jsonette::Json;

  ValuesTest() {
    kui::TextMeasurer::setCurrent(nullptr);
    auto store = std::make_shared<libkestrun::MemoryStore>();
    libkestrun::JsonKvStore(store).set_json(
        libkestrun::AccountManagerImpl::kAccountsKey,
        Json(Json::array{Json::object{{"accountID", "A"}, {"emailAddress", "me@home.example"},
                                      {"authenticated", true}, {"isPrimary", true}},
                         Json::object{{"accountID", "A2"}, {"emailAddress", "me@work.example"},
                                      {"isPrimary", false}, {"parentAccountID", "A"}}}));
    libkestrun::Overrides overrides;
    overrides.kv_store = store;
    auto core = newTestCore(dir_.path(), std::move(overrides));
    kestrun::Api::setApi(core);
  }

  // An item of account "A" with the given participants (JSON text) and draft ids.
  static std::shared_ptr<KSItem> item(const std::string& senders, const std::string& receivers,
                                      std::set<std::string> drafts = {}) {
    libkestrun::internal::Item row;
    row.set_ITEMID("item-1");
    row.set_ACCOUNTID("A");
    row.set_THREADSENDERS(senders);
    row.set_THREADRECEIVERS(receivers);
    row.set_DRAFTIDS(std::move(drafts));
    return std::make_shared<KSItem>(nullptr, row);
  }

  // Without an id: a contact with one reports its changes to its context, and these have none.
  static std::shared_ptr<KSContact> contact(const std::string& name, const std::string& address) {
    auto contact = std::make_shared<KSContact>(nullptr);
    contact->setEmailAddress(address);
    contact->setName(name);
    contact->updateShortDisplayName();
    contact->updateFullDisplayName();
    return contact;
  }
};

}  // namespace kestrun_test
