// The account snapshot the snapshot benchmark applies, shared with the test that checks the rows
// it leaves: conversations of three e-mails each, every e-mail with a sender and two recipients out
// of 200 people, so people recur across conversations as they do in a mailbox.
#pragma once

#include <string>

#include "jsonette/json.h"

namespace snapshot_sample {

constexpr int kEmailsPerItem = 3;
constexpr int kPeople = 200;
inline constexpr char kAccount[] = "account-1";

inline std::string person(int i) { return "person" + std::to_string(i % kPeople) + "@example.com"; }
inline std::string item_id(int i) { return "item-" + std::to_string(i) + "-6F9619FF-8B86-D011-B42D-00C04FC964FF"; }
inline std::string email_id(int i) {
  return "email-" + std::to_string(i) + "-6F9619FF-8B86-D011-B42D-00C04FC964FF";
}
inline std::string body(int i) { return "<p>Message " + std::to_string(i) + "</p>" + std::string(300, 'b'); }

inline jsonette::Json people(int i) {
  return jsonette::Json::object{{"address", person(i)}, {"name", "Person " + std::to_string(i % kPeople)}};
}

// {"item": [...], "email": [...]} of `conversations` new conversations of account kAccount.
inline jsonette::Json make_snapshot(int conversations) {
  jsonette::Json::array items, emails;
  for (int i = 0; i < conversations; ++i) {
    items.push_back(jsonette::Json::object{{"_id", item_id(i)},
                                           {"acct_id", kAccount},
                                           {"state", 2},
                                           {"subject", "Subject of conversation " + std::to_string(i)},
                                           {"modified_at", 1700000000000LL + i}});
    for (int e = 0; e < kEmailsPerItem; ++e) {
      const int n = i * kEmailsPerItem + e;
      emails.push_back(jsonette::Json::object{{"_id", email_id(n)},
                                              {"acct_id", kAccount},
                                              {"p_id", item_id(i)},
                                              {"subject", "Subject of conversation " + std::to_string(i)},
                                              {"preview", std::string(120, 'p')},
                                              {"conversation", body(n)},
                                              {"created_at", 1700000000000LL + n},
                                              {"from", people(n)},
                                              {"to", jsonette::Json::array{people(n + 1), people(n + 2)}}});
    }
  }
  return jsonette::Json(jsonette::Json::object{{"item", items}, {"email", emails}});
}

}  // namespace snapshot_sample
