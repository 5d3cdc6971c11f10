// Control: pushing any notification, delivering new mail and making requests fail or go
// unanswered, through the library and through the program's control socket.
#include "tools/sync_server/control_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "server_fixture.h"
#include "tools/sync_server/rule_values.h"
#include "tools/sync_server/sample_mailbox.h"

namespace sync_server_test {
namespace {

using Params = Json::object;

// One line sent to the control socket, one line back.
std::string ask(const std::string& path, const std::string& line) {
  // A fresh connection serves each call, so commands share nothing but the server's own state.
  // When connecting or sending fails, or the peer closes without a word, the answer stays empty,
  // and a test notices by its comparison.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed above and the copy stops one byte short of the array, so the name stays
  // terminated. A path longer than that is cut and would name another socket, which is why the
  // control path has to be short.
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    // The newline is what ends a command, so callers pass their line without one. A send that
    // takes fewer bytes than asked counts as a failure and leaves the answer empty.
    std::string out = line + "\n";
    if (send(fd, out.data(), out.size(), 0) == static_cast<ssize_t>(out.size())) {
      // Reading byte by byte stops exactly at the reply's newline, which is dropped, so the result
      // can be compared with an expected line as it stands. A closed connection or an error ends
      // the loop too, with whatever has arrived so far.
      char c;
      while (recv(fd, &c, 1, 0) == 1 && c != '\n') answer += c;
    }
  }
  close(fd);
  return answer;
}

// The parser's error text is thrown away: text that is not JSON becomes a null value, whose
// members read as null as well. A missing or broken answer therefore fails the caller's check of
// "ok" instead of throwing.
Json parse(const std::string& text) {
  std::string error;
  return Json::parse(text, error);
}

TEST_F(ServerTest, ControlSocketPushesDeliversFailsAndDrops) {
  // Commands go in through the control socket while their effects are watched on an ordinary
  // client connection to the same server. The account has to be linked before the first delivery,
  // because the test waits for that mail on this client.
  const std::string path = startWithControl();
  Json state;
  auto client = signed_in(&state);
  ASSERT_TRUE(add_account(*client, "maya.lind@example.com", "sample-com-password").is_object());

  Json address = parse(ask(path, R"({"op":"address"})"));
  EXPECT_EQ(address["port"], Json(static_cast<int>(server_->port())));

  // The answer's "item_id" names the conversation, not the e-mail. The e-mail's document points to
  // it with "p_id", and the conversation's document carries it as "_id", so the two waits below
  // tell the two pushed documents apart by which member matches.
  Json delivered = parse(
      ask(path, R"({"op":"deliver","account_id":"acct-example-com","from_name":"Ola",)"
                R"("from_address":"ola@nowhere.example","subject":"Hi","html":"<p>Hi <b>you</b></p>"})"));
  ASSERT_EQ(delivered["ok"], Json(true)) << delivered.dump();
  const Json item_id = delivered["item_id"];
  Json email =
      client->wait_for_notification("DOCUMENT", [&](const Json& p) { return p["doc"]["p_id"] == item_id; });
  EXPECT_EQ(email["params"]["doc_type"], Json("email"));
  // The preview is the text of the HTML without its tags: "<p>Hi <b>you</b></p>" gives "Hi you".
  EXPECT_EQ(email["params"]["doc"]["preview"], Json("Hi you"));
  EXPECT_TRUE(
      client->wait_for_notification("DOCUMENT", [&](const Json& p) { return p["doc"]["_id"] == item_id; })
          .is_object());

  // Unannounced mail is stored but pushed to no device: the announced mail delivered after it
  // arrives alone, and the next snapshot holds both.
  const Json quiet =
      parse(ask(path, R"({"op":"deliver","account_id":"acct-example-com","from_name":"Ola",)"
                      R"("from_address":"ola@nowhere.example","subject":"Quiet","html":"<p>Hush</p>",)"
                      R"("announce":false})"));
  ASSERT_EQ(quiet["ok"], Json(true)) << quiet.dump();
  // That something was not pushed cannot be waited for, so this announced delivery serves as a
  // marker: once its conversation has arrived, a push for the quiet one, delivered earlier, should
  // already be among the messages.
  const Json loud =
      parse(ask(path, R"({"op":"deliver","account_id":"acct-example-com","from_name":"Ola",)"
                      R"("from_address":"ola@nowhere.example","subject":"Loud","html":"<p>Hey</p>"})"));
  ASSERT_TRUE(client
                  ->wait_for_notification("DOCUMENT",
                                          [&](const Json& p) { return p["doc"]["_id"] == loud["item_id"]; })
                  .is_object());
  // A message that has no such document reads as null here and differs from the id. That works
  // because the delivery was asserted to have succeeded, so the quiet id is a real one.
  for (const Json& m : client->messages())
    EXPECT_NE(m["params"]["doc"]["p_id"], quiet["item_id"]) << m.dump();
  std::set<std::string> snapshotted;
  for (const Json& item : snapshot(*client, "acct-example-com")["docs"]["item"].array_items())
    snapshotted.insert(item["_id"].string_value());
  EXPECT_TRUE(snapshotted.contains(quiet["item_id"].string_value()));
  EXPECT_TRUE(snapshotted.contains(loud["item_id"].string_value()));

  const std::string user = state["user_id"].string_value();
  Json notified = parse(ask(path, R"({"op":"notify","user_id":")" + user +
                                      R"(","method":"GENERIC_STATUS","params":{"status":"maintenance"}})"));
  EXPECT_EQ(notified["ok"], Json(true));
  EXPECT_EQ(client->wait_for_notification("GENERIC_STATUS")["params"]["status"], Json("maintenance"));

  // The next ITEM_UPDATE fails with the code asked for and is not applied; the one after works.
  ASSERT_EQ(parse(ask(path, R"({"op":"fail","method":"ITEM_UPDATE","count":1,"code":"H1"})"))["ok"],
            Json(true));
  // The very same change is requested twice. The first uses up the count of 1 and gets H1, and the
  // second goes through, which shows that the failure came from the command and not from the
  // change itself.
  const Json change =
      Params{{"doc", Params{{"_id", item_id}, {"acct_id", "acct-example-com"}, {"state", 3}}}};
  EXPECT_EQ(client->request("ITEM_UPDATE", change)["error"]["code"], Json("H1"));
  EXPECT_TRUE(client->request("ITEM_UPDATE", change)["error"].is_null());

  // A dropped request is neither answered nor applied; the request after it is.
  ASSERT_EQ(parse(ask(path, R"({"op":"drop","method":"PREFERENCE_UPDATE","count":1})"))["ok"], Json(true));
  const Json preferences = Params{{"preferences", Params{{"push", true}}}};
  // This goes out with send and an id of its own, as no answer is expected to come back. The id is
  // what the loop at the end looks for among the messages.
  client->send(Json(Params{{"method", "PREFERENCE_UPDATE"}, {"params", preferences}, {"id", "dropped"}}));
  Json answered = client->request("PREFERENCE_UPDATE", Params{{"preferences", Params{{"badge", 2}}}});
  // The dropped request set "push" and this one sets "badge". A result holding the badge alone
  // shows that the push setting was not applied.
  EXPECT_EQ(answered["result"]["preferences"], Json(Params{{"badge", 2}}));
  for (const Json& m : client->messages()) EXPECT_NE(m["id"], Json("dropped"));

  // Here it is enough that a refusal has "ok" false and some text as its reason; the next test
  // pins the wording.
  for (const char* line :
       {R"({"op":"launch"})", "not json", R"({"op":"deliver","account_id":"nope"})",
        R"({"op":"notify","user_id":"nobody","method":"X","params":{}})", R"({"op":"fail","count":2})"}) {
    SCOPED_TRACE(line);
    Json refused = parse(ask(path, line));
    EXPECT_EQ(refused["ok"], Json(false));
    EXPECT_TRUE(refused["error"].is_string());
  }
}

// A command the server cannot carry out is answered with one exact line: scripts match the
// reason's text, and an unknown op, a line that is not JSON and an op of the wrong type read alike.
TEST_F(ServerTest, ControlSocketRefusesInOneExactLine) {
  // No client signs in and no account is linked. The sample account is known to the server all the
  // same, so commands naming acct-example-com are refused for their other members and not with "no
  // such account".
  const std::string path = startWithControl();
  // Numbers are tried just outside their range: a count of -1 or 1000001, a status of 99 where 100
  // is the lowest. Because the reason is pasted into the expected line as JSON text, quotation
  // marks inside it must be written with their backslashes.
  const struct {
    const char* line;
    const char* error;  // as JSON text
  } cases[] = {
      {R"({"op":"launch"})", "unknown op"},
      {R"({"op":"Address"})", "unknown op"},
      {R"({"op":3})", "unknown op"},
      {R"({"account_id":"acct-example-com"})", "unknown op"},
      {"not json", "unknown op"},
      {"", "unknown op"},
      {R"({"op":"deliver","account_id":"nope"})", "no such account"},
      {R"({"op":"deliver","account_id":"acct-example-com","state":42})",
       R"(\"state\" is not a place of conversations (1-5 or 9))"},
      {R"({"op":"deliver","account_id":"acct-example-com","attachment_type":"text/plain"})",
       "an attachment needs a name"},
      {R"({"op":"deliver","account_id":"acct-example-com","attachment_name":"a","attachment_base64":7})",
       R"(\"attachment_base64\" is not base64)"},
      {R"({"op":"notify","user_id":"nobody","method":"X","params":{}})",
       "no such user, or params is not an object"},
      {R"({"op":"fail","count":2})", "needs a method and a count"},
      {R"({"op":"drop","method":"ITEM_UPDATE","count":-1})", "needs a method and a count"},
      {R"({"op":"lose","method":"ITEM_UPDATE","count":1000001})", "needs a method and a count"},
      {R"({"op":"twofactor_code","email":"nobody@example.com"})", "no pending checkpoint"},
      {R"({"op":"fail_rest","path":"/x","status":99})", "needs a path, a count and a status from 100 to 599"},
      {R"({"op":"fail_rest","path":"/nowhere"})", "not a path of the sign-in services"},
      {R"({"op":"record","on":1})", R"(needs \"on\": true or false)"},
      {R"({"op":"received"})", "needs a method"},
      {R"({"op":"items","account_id":"acct-example-com","state":"2"})", R"(needs a \"state\" number)"},
      {R"({"op":"suggest","user_id":"u"})", R"(needs a \"state\" number)"},
      {R"({"op":"suggest","state":1})", R"(needs a \"user_id\")"},
      {R"({"op":"revoke","account_id":"nope"})", "no such account"},
      {R"({"op":"add_alias","user_id":"nobody","account_id":"nope","address":"a@b.example"})",
       "the user is not linked to the account, or no address"},
  };
  // The raw line is compared, not the parsed object, so member order and spacing count too. For an
  // unknown op the whole line is {"error":"unknown op","ok":false}, with the members in
  // alphabetical order.
  for (const auto& c : cases)
    EXPECT_EQ(ask(path, c.line), R"({"error":")" + std::string(c.error) + R"(","ok":false})") << c.line;
}

// Mail can be delivered where a provider's filter puts it: the conversation stands in the state
// asked for, and a later e-mail into it moves it again, to the inbox when no state is given.
TEST_F(ServerTest, ControlSocketDeliversIntoTheStateAsked) {
  const std::string path = startWithControl();
  // Counts are keyed by the state written as text, such as "9". A state without an entry reads as
  // null and counts as 0, so the comparisons below hold even if no conversation stood there
  // before.
  auto states = [&] { return parse(ask(path, R"({"op":"item_states","account_id":"acct-example-com"})"))["states"]; };
  const Json before = states();
  // The object is left open on purpose: each delivery appends its own members and the closing
  // brace.
  const std::string mail = R"({"op":"deliver","account_id":"acct-example-com","from_name":"Ola",)"
                           R"("from_address":"ola@nowhere.example","subject":"Prize","html":"<p>Won</p>")";
  const Json spam = parse(ask(path, mail + R"(,"state":9})"));
  ASSERT_EQ(spam["ok"], Json(true)) << spam.dump();
  EXPECT_EQ(states()["9"].int_value(), before["9"].int_value() + 1);
  EXPECT_EQ(states()["2"].int_value(), before["2"].int_value());

  // Naming the item puts the new e-mail into the existing conversation, and the same id comes
  // back. Without a state it moves to the inbox: state 9 falls back to its first count while state
  // 2 rises by one, so one conversation has moved and no second one was made.
  ASSERT_EQ(parse(ask(path, mail + R"(,"item_id":")" + spam["item_id"].string_value() + R"("})"))["item_id"],
            spam["item_id"]);
  EXPECT_EQ(states()["9"].int_value(), before["9"].int_value());
  EXPECT_EQ(states()["2"].int_value(), before["2"].int_value() + 1);
}

// Delivery that could not be what was asked is refused, with a reason, and stores nothing.
TEST_F(ServerTest, ControlSocketRefusesMailItCannotDeliverAsAsked) {
  const std::string path = startWithControl();
  // The answer is kept as raw text, since nothing but equality matters: if one conversation were
  // added or moved, a count in the line would change.
  auto states = [&] { return ask(path, R"({"op":"item_states","account_id":"acct-example-com"})"); };
  const std::string before = states();
  const std::string mail = R"({"op":"deliver","account_id":"acct-example-com","from_name":"Ola",)"
                           R"("from_address":"ola@nowhere.example","subject":"Map","html":"<p>Map</p>")";
  // Each extra completes the open command with one member or pair that makes it undeliverable,
  // closing brace included. An explicit state of 0 is refused and not taken as "no state given".
  // The error is a fragment to search for, as the exact wording is checked elsewhere.
  const struct {
    const char* extra;
    const char* error;
  } cases[] = {
      {R"(,"state":42})", "place of conversations"},
      {R"(,"state":0})", "place of conversations"},
      {R"(,"attachment_content":"north"})", "needs a name"},
      {R"(,"attachment_type":"text/plain"})", "needs a name"},
      {R"(,"attachment_name":"map.bin","attachment_base64":"no base64!"})", "not base64"},
  };
  for (const auto& c : cases) {
    const Json answer = parse(ask(path, mail + c.extra));
    EXPECT_EQ(answer["ok"], Json(false)) << c.extra;
    EXPECT_NE(answer["error"].string_value().find(c.error), std::string::npos) << c.extra << answer.dump();
  }
  // Compared once after the loop, this covers all the refused deliveries together.
  EXPECT_EQ(states(), before);
}

TEST_F(ServerTest, ControlSocketGivesTheSignInSettingsAndTheLeafCertificate) {
  const std::string path = startWithControl();
  const std::string host = "localhost:" + std::to_string(server_->resource_port());

  Json settings = parse(ask(path, R"({"op":"client_settings"})"));
  ASSERT_EQ(settings["ok"], Json(true)) << settings.dump();
  EXPECT_EQ(settings["api_host"], Json(host));
  EXPECT_EQ(settings["web_host"], Json(host));
  EXPECT_EQ(settings["api_version"], Json("1"));
  // The expected values are read from default-constructed options, so a changed default needs no
  // change here, but a fixture that set its own keys or client id would make these checks fail.
  EXPECT_EQ(settings["consumer_key"], Json(sync_server::WebOptions().consumer_key));
  EXPECT_EQ(settings["consumer_secret"], Json(sync_server::WebOptions().consumer_secret));
  EXPECT_EQ(settings["provider_endpoint"], Json("https://" + host + "/provider/authorize"));
  EXPECT_EQ(settings["client_id"], Json(sync_server::WebOptions().client_id));
  EXPECT_EQ(settings["redirect_url"],
            Json("https://127.0.0.1:" + std::to_string(server_->resource_port()) + "/oauth2callback"));
  // The scopes are one string separated by spaces, so two spaces mean three scopes. Their names
  // are left open.
  EXPECT_EQ(std::count(settings["scopes"].string_value().begin(), settings["scopes"].string_value().end(), ' '), 2);

  // The server's own certificate alone, not the chain with its authority.
  Json certificate = parse(ask(path, R"({"op":"certificate"})"));
  const std::string pem = certificate["pem"].string_value();
  // The certificate is read back from the server's state directory and compared byte for byte, so
  // the command must return the file's text unchanged, line ends included.
  std::ifstream file(dir_.file("state/server.pem"));
  const std::string leaf((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(pem, leaf);
  // The first and the last place of the marker being the same means the text holds a single
  // certificate.
  EXPECT_EQ(pem.find("BEGIN CERTIFICATE"), pem.rfind("BEGIN CERTIFICATE"));
  EXPECT_EQ(certificate["hosts"], Json(Json::array{"localhost", "127.0.0.1"}));
}

// What a test of a program that signs in checks at the server: the devices linked to a user, one
// per registration, and none for a user who never registered one.
TEST_F(ServerTest, ControlSocketListsTheDevicesLinkedToAUser) {
  const std::string path = startWithControl();
  // The ids are sorted because the test promises nothing about the order in which the server lists
  // devices; the expected list is sorted the same way before the two are compared.
  auto devices = [&](const std::string& user) {
    std::vector<std::string> ids;
    const Json answer = parse(ask(path, R"({"op":"devices","user_id":")" + user + R"("})"));
    EXPECT_EQ(answer["ok"], Json(true)) << answer.dump();
    for (const Json& id : answer["devices"].array_items()) ids.push_back(id.string_value());
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  // A user the server has no devices for is not an error: the lambda expects "ok" to be true, and
  // the list is empty.
  EXPECT_TRUE(devices("1001").empty());

  Json first, second;
  // Giving both registrations the same uid makes them two devices of one user. Each has its own
  // state document, from which the expected device ids are taken.
  auto one = signed_in(&first, Params{{"uid", "1001"}});
  auto two = signed_in(&second, Params{{"uid", "1001"}});
  std::vector<std::string> expected = {first["device_id"].string_value(), second["device_id"].string_value()};
  std::sort(expected.begin(), expected.end());
  // After sorting, an empty id would stand first, so looking at the front covers both. Without
  // this, two empty ids could match two empty entries.
  ASSERT_FALSE(expected.front().empty());
  EXPECT_EQ(devices("1001"), expected);
  EXPECT_TRUE(devices("1002").empty());
}

// What a test of a program that adds mail accounts, counts and searches checks at the server: the
// accounts linked to each user, with their addresses, a mailbox's conversations by state, and the
// requests of a method kept while recording.
TEST_F(ServerTest, ControlSocketTellsLinkedAccountsItemStatesAndRequestsKept) {
  const std::string path = startWithControl();
  auto accounts = [&](const std::string& user) {
    const Json answer = parse(ask(path, R"({"op":"accounts","user_id":")" + user + R"("})"));
    EXPECT_EQ(answer["ok"], Json(true)) << answer.dump();
    return answer["accounts"];
  };
  Json state, other;
  auto client = signed_in(&state);
  // A second user without accounts shows that the list is kept per user: it must still be empty
  // after the first user has added two.
  auto stranger = signed_in(&other);
  const std::string user = state["user_id"].string_value();
  EXPECT_EQ(accounts(user), Json(Json::array{}));
  ASSERT_TRUE(add_account(*client, "jon.ferris@example.net", "sample-net-password").is_object());
  ASSERT_TRUE(add_account(*client, "maya.lind@example.com", "sample-com-password").is_object());
  // The accounts are listed by account id and not in the order they were added: example-net was
  // added first, and its address also sorts first, yet example-com leads. The whole array is
  // compared, so an extra member in an entry would fail the test.
  EXPECT_EQ(accounts(user), Json(Json::array{Params{{"account_id", "acct-example-com"},
                                                    {"address", "maya.lind@example.com"},
                                                    {"authorized", true}},
                                             Params{{"account_id", "acct-example-net"},
                                                    {"address", "jon.ferris@example.net"},
                                                    {"authorized", true}}}));
  EXPECT_EQ(accounts(other["user_id"].string_value()), Json(Json::array{}));

  // The mailbox's conversations by state, as a client's count of its inbox would find them; new
  // mail adds to the inbox's.
  auto states = [&] {
    return parse(ask(path, R"({"op":"item_states","account_id":"acct-example-com"})"))["states"];
  };
  const Json before = states();
  int total = 0;
  // The counts of all states add up to the size of the sample mailbox, so no conversation is left
  // out or counted twice. This has to run before the delivery below, which adds one.
  for (const auto& [state, count] : before.object_items()) total += count.int_value();
  EXPECT_EQ(total, sync_server::sample_counts("acct-example-com").items);
  const Json delivered =
      parse(ask(path, R"({"op":"deliver","account_id":"acct-example-com","from_name":"Ola",)"
                      R"("from_address":"ola@nowhere.example","subject":"Hi","html":"<p>Hi</p>"})"));
  ASSERT_EQ(delivered["ok"], Json(true));
  EXPECT_EQ(states()["2"].int_value(), before["2"].int_value() + 1);
  // An unknown account gives an empty object here and not a count of zero for each state.
  EXPECT_EQ(parse(ask(path, R"({"op":"item_states","account_id":"nobody"})"))["states"],
            Json(Json::object{}));

  auto received = [&] {
    const Json answer = parse(ask(path, R"({"op":"received","method":"PREFERENCE_UPDATE"})"));
    EXPECT_EQ(answer["ok"], Json(true)) << answer.dump();
    return answer["params"];
  };
  const Json kept = Params{{"preferences", Params{{"badge", 1}}}};
  const Json unkept = Params{{"preferences", Params{{"badge", 2}}}};
  // Recording is switched off explicitly, so the test does not lean on the setting the server
  // starts with. Each request waits for its reply, which means the server has dealt with it before
  // the kept ones are asked for.
  ASSERT_EQ(parse(ask(path, R"({"op":"record","on":false})"))["ok"], Json(true));
  client->request("PREFERENCE_UPDATE", unkept);
  EXPECT_EQ(received(), Json(Json::array{}));
  ASSERT_EQ(parse(ask(path, R"({"op":"record","on":true})"))["ok"], Json(true));
  client->request("PREFERENCE_UPDATE", kept);
  // Exactly one entry shows two things: the request made while recording was on is kept with its
  // params unchanged, and switching it on does not bring back the earlier one.
  EXPECT_EQ(received(), Json(Json::array{kept}));

  // The switch has to be a real boolean: a missing "on" and the text "yes" are both refused, and
  // so is asking for received requests without naming a method.
  for (const char* line : {R"({"op":"record"})", R"({"op":"record","on":"yes"})", R"({"op":"received"})"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(parse(ask(path, line))["ok"], Json(false));
  }
}

// A suggestion: the rule, keyed on the sender of the conversation's mail and suggested, reaches the
// user's devices on the conversation's document and stays in the snapshot.
TEST_F(ServerTest, ControlSocketSuggestsARuleOnAConversation) {
  const std::string path = startWithControl();
  Json state;
  auto client = signed_in(&state);
  ASSERT_TRUE(add_account(*client, "maya.lind@example.com", "sample-com-password").is_object());
  const std::string user = state["user_id"].string_value();
  const Json delivered =
      parse(ask(path, R"({"op":"deliver","account_id":"acct-example-com","from_name":"Ola",)"
                      R"("from_address":"ola@nowhere.example","subject":"Hi","html":"<p>Hi</p>"})"));
  ASSERT_EQ(delivered["ok"], Json(true));
  const std::string item = delivered["item_id"].string_value();

  const Json offered = parse(ask(path, R"({"op":"suggest","account_id":"acct-example-com","item_id":")" +
                                           item + R"(","user_id":")" + user + R"(","state":3})"));
  ASSERT_EQ(offered["ok"], Json(true)) << offered.dump();
  const std::string rule_id = user + "||31||ola@nowhere.example";
  EXPECT_EQ(offered["rule_id"], Json(rule_id));
  // Two states appear here: the one inside "action" is where the rule would move mail, taken from
  // the command, and the outer one, 20, is the rule's own. The pattern's "aux" carries the
  // sender's name as the delivery gave it.
  const Json expected =
      Params{{"_id", rule_id},
             {"user_id", user},
             {"pattern", Params{{"key", 31}, {"value", "ola@nowhere.example"}, {"aux", "Ola"}}},
             {"action", Params{{"state", 3}}},
             {"state", 20}};
  // The delivery already pushed a document with this id, so the id alone could match that earlier
  // one. Asking for an "auto_swipe" object as well picks the push that the suggestion caused.
  const Json pushed = client->wait_for_notification("DOCUMENT", [&](const Json& p) {
    return p["doc"]["_id"] == Json(item) && p["doc"]["auto_swipe"].is_object();
  });
  EXPECT_EQ(pushed["params"]["doc"]["auto_swipe"], expected) << pushed.dump();

  // Bad commands get their own reasons and leave the offered rule as it was.
  // The offering command with `members` changed; a null member is left out.
  auto command = [&](const Params& members) {
    // Starting from a command that would succeed and changing a single member makes that member
    // the cause of each refusal below.
    Params line{{"op", "suggest"}, {"account_id", "acct-example-com"}, {"item_id", item}, {"user_id", user},
                {"state", 3}};
    for (const auto& [key, value] : members) {
      if (value.is_null())
        line.erase(key);
      else
        line[key] = value;
    }
    return Json(line);
  };
  // A missing user and an empty one read alike, while an unknown one fails on the account instead.
  // The state must be a number, so the text "3" is refused. State 2, the inbox, is a place mail
  // can be delivered to but not a rule's destination.
  const struct {
    Json command;
    std::string error;
  } refused[] = {
      {command({{"item_id", "nope"}}), "no such conversation"},
      {command({{"account_id", "nobody"}}), "the user has no such account"},
      {command({{"user_id", "someone-else"}}), "the user has no such account"},
      {command({{"user_id", Json()}}), "needs a \"user_id\""},
      {command({{"user_id", ""}}), "needs a \"user_id\""},
      {command({{"state", Json()}}), "needs a \"state\" number"},
      {command({{"state", "3"}}), "needs a \"state\" number"},
      {command({{"state", 0}}), "the state is not a rule's destination (1, 3, 4 or 5)"},
      {command({{"state", 2}}), "the state is not a rule's destination (1, 3, 4 or 5)"},
  };
  for (const auto& [line, error] : refused) {
    SCOPED_TRACE(line.dump());
    EXPECT_EQ(parse(ask(path, line.dump())), Json(Params{{"ok", false}, {"error", error}}));
  }
  // The snapshot is taken after the refused commands, two of which named another state for the
  // same conversation. Finding the rule equal to the expected one shows that none of them altered
  // it.
  bool kept = false;
  for (const Json& doc : snapshot(*client, "acct-example-com")["docs"]["item"].array_items())
    kept = kept || (doc["_id"] == Json(item) && doc["auto_swipe"] == expected);
  EXPECT_TRUE(kept);
}

// The conversations of one place, newest first: new mail stands at the top of the inbox, and each
// conversation stands in its own state's list only.
TEST_F(ServerTest, ControlSocketListsAPlacesConversationsNewestFirst) {
  const std::string path = startWithControl();
  auto items = [&](int state) {
    const Json answer =
        parse(ask(path, R"({"op":"items","account_id":"acct-example-com","state":)" + std::to_string(state) + "}"));
    EXPECT_EQ(answer["ok"], Json(true)) << answer.dump();
    return answer["items"].array_items();
  };
  const Json delivered =
      parse(ask(path, R"({"op":"deliver","account_id":"acct-example-com","from_name":"Ola",)"
                      R"("from_address":"ola@nowhere.example","subject":"Newest","html":"<p>Hi</p>"})"));
  ASSERT_EQ(delivered["ok"], Json(true));
  // The counts are read after the delivery, so they include the new conversation and can be
  // compared with the length of the lists.
  const Json states = parse(ask(path, R"({"op":"item_states","account_id":"acct-example-com"})"))["states"];

  const auto inbox = items(2), archive = items(3);
  ASSERT_EQ(inbox.size(), static_cast<size_t>(states["2"].int_value()));
  EXPECT_EQ(archive.size(), static_cast<size_t>(states["3"].int_value()));
  // Comparing the whole entry also fixes its form: an id and a subject, nothing more.
  EXPECT_EQ(inbox.front(), Json(Params{{"id", delivered["item_id"]}, {"subject", "Newest"}}));
  std::set<std::string> ids;
  for (const auto& list : {inbox, archive})
    for (const Json& item : list) ids.insert(item["id"].string_value());
  // A set keeps an id once, so equal sizes mean that no conversation stands in both lists or twice
  // in one. A single repeated id would leave the set one short of the sum.
  EXPECT_EQ(ids.size(), inbox.size() + archive.size());

  for (const char* line : {R"({"op":"items","account_id":"acct-example-com"})",
                           R"({"op":"items","account_id":"acct-example-com","state":"2"})"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(parse(ask(path, line))["ok"], Json(false));
  }
}

// A revoked mailbox, as a program that shows an account needing authorisation again sees it: the
// device hears the user's state with the account unauthorised and then its connection ends, and
// the account's snapshot is refused (U0). Neither bad credentials nor a device's bare association
// undo that; good credentials do, whether they come to change the account or to add it again.
TEST_F(ServerTest, ControlSocketRevokesAMailboxUntilItIsAuthorisedAgain) {
  const std::string path = startWithControl();
  const auto& samples = sync_server::sample_accounts();
  // Address and password come from the server's own sample data, so the good credentials used
  // further down are the ones it will accept. The assertion that follows must come before the
  // iterator is used.
  const auto com = std::find_if(samples.begin(), samples.end(),
                                [](const auto& sample) { return sample.account_id == "acct-example-com"; });
  ASSERT_NE(com, samples.end());
  Json state;
  auto device = signed_in(&state, Params{{"uid", "1001"}});
  ASSERT_TRUE(add_account(*device, com->address, com->password).is_object());
  // This snapshot is the starting point: the account is served before the revocation, so the later
  // U0 can be put down to it.
  ASSERT_EQ(snapshot(*device, com->account_id)["account_id"], Json(com->account_id));

  const std::string revoke = R"({"op":"revoke","account_id":")" + com->account_id + R"("})";
  EXPECT_EQ(parse(ask(path, R"({"op":"revoke","account_id":"acct-nowhere"})"))["ok"], Json(false));
  const Json revoked = parse(ask(path, revoke));
  ASSERT_EQ(revoked["ok"], Json(true)) << revoked.dump();
  // Closing is awaited first and the messages are searched afterwards. What arrived before the end
  // can still be found, so the second check fails only if the connection ended without the user's
  // state having been delivered.
  EXPECT_TRUE(device->wait_closed()) << "the device holding the account stays connected";
  auto unauthorised = [](const Json& params) { return params["accounts"][0]["authorized"] == Json(false); };
  EXPECT_TRUE(device->wait_for_notification("USER_STATE", unauthorised).is_object())
      << "the connection closed before the user's state told the device";
  const std::string devicesOfAccount =
      R"({"op":"account_devices","account_id":")" + com->account_id + R"("})";
  // This list names the devices associated with the account, whereas the lambda below reads
  // whether the user's link to it is authorised. Revoking empties the first and turns the second
  // false, and the link itself remains.
  auto devices = [&] { return parse(ask(path, devicesOfAccount))["devices"]; };
  auto authorized = [&] {
    return parse(ask(path, R"({"op":"accounts","user_id":"1001"})"))["accounts"][0]["authorized"];
  };
  EXPECT_EQ(devices(), Json(Json::array{}));
  EXPECT_EQ(authorized(), Json(false));
  // The linked account stays the user's, unauthorised: as a further device of the user is told.
  EXPECT_EQ(parse(ask(path, R"({"op":"accounts","user_id":"1001"})"))["accounts"].array_items().size(), 1u);
  Json further;
  // Only the state document of this registration is wanted, so the returned client is not kept.
  signed_in(&further, Params{{"uid", "1001"}});
  EXPECT_EQ(further["accounts"][0]["authorized"], Json(false)) << further.dump();

  const Params password{{"password", com->password}};
  struct Case {
    const char* name;
    const char* method;
    Params params;
    const char* code;  // null: authorised again
  };
  // Each case runs against a mailbox revoked just before it, so its outcome does not depend on the
  // cases above it. A null code marks credentials that must restore the account; the others name
  // the error expected.
  const std::vector<Case> cases = {
      {"association alone", "ACCOUNT_ASSOCIATE", Params{{"account_id", com->account_id}}, "U0"},
      {"wrong password", "ACCOUNT_UPDATE",
       Params{{"account_id", com->account_id}, {"credentials", Params{{"password", "nope"}}}}, "A2"},
      {"unknown access code", "ACCOUNT_UPDATE",
       Params{{"account_id", com->account_id}, {"credentials", Params{{"access_code", "nope"}}}}, "A2"},
      {"the mailbox's password, changing the account", "ACCOUNT_UPDATE",
       Params{{"account_id", com->account_id}, {"credentials", password}}, nullptr},
      {"the mailbox's password, adding it again", "ACCOUNT_CREATE",
       Params{{"credentials", password}, {"data", com->address}, {"locale", "en"}, {"type", 1}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Revoked afresh for each, from a connection that holds nothing the revocation would close.
    ASSERT_EQ(parse(ask(path, revoke))["ok"], Json(true));
    auto again = connect();
    again->authenticate(state);
    // This gives the error code of a snapshot request: "U0" while the account is revoked and null
    // once it is served again.
    auto snapshotError = [&] {
      return again->request("ACCOUNT_SNAPSHOT", Params{{"account_id", com->account_id},
                                                       {"sync_state", Params{}}})["error"]["code"];
    };
    // Each case its own request id: the server answers a repeated one with the reply it stored.
    const Json reply = again->request(c.method, c.params, c.name);
    // A refused attempt must change nothing, so besides the reply's code the snapshot, the
    // associated devices and the authorised flag are all checked to be as the revocation left
    // them.
    if (c.code) {
      EXPECT_EQ(reply["error"]["code"], Json(c.code)) << reply.dump();
      EXPECT_EQ(snapshotError(), Json("U0"));
      EXPECT_EQ(devices(), Json(Json::array{}));
      EXPECT_EQ(authorized(), Json(false));
      continue;
    }
    EXPECT_TRUE(reply["error"].is_null()) << reply.dump();
    EXPECT_TRUE(snapshotError().is_null());
    EXPECT_EQ(snapshot(*again, com->account_id)["account_id"], Json(com->account_id));
    // The condition passes over any state message that still shows the account unauthorised and
    // waits for the one that follows from the accepted credentials.
    const Json restored = again->wait_for_notification(
        "USER_STATE", [](const Json& p) { return p["accounts"][0]["authorized"] == Json(true); });
    EXPECT_EQ(restored["params"]["accounts"][0]["associated"], Json(true)) << restored.dump();
    // Only the device that gave the credentials is associated again; the further device registered
    // above is not brought back with it.
    EXPECT_EQ(devices(), Json(Json::array{state["device_id"]}));
    EXPECT_EQ(authorized(), Json(true));
  }
}

// An alias added from the control side is the account's as if the user had added it elsewhere: the
// user's devices hear the account's AUTH with it, and a stranger's account or no address is refused.
TEST_F(ServerTest, ControlSocketAddsAnAliasTheUsersDevicesHear) {
  const std::string path = startWithControl();
  Json state;
  auto client = signed_in(&state);
  ASSERT_TRUE(add_account(*client, "maya.lind@example.com", "sample-com-password").is_object());
  const std::string user = state["user_id"].string_value();
  // The command is built as a JSON value and not as text, so whatever address is passed gets its
  // escaping from the library.
  auto addAlias = [&](const std::string& who, const std::string& account, const std::string& address) {
    return parse(ask(path, Json(Params{{"op", "add_alias"}, {"user_id", who}, {"account_id", account},
                                       {"address", address}})
                               .dump()));
  };

  ASSERT_EQ(addAlias(user, "acct-example-com", "maya@alias.example")["ok"], Json(true));
  // Waiting for exactly one alias skips an AUTH that carries none, such as one from before the
  // alias was added.
  const Json auth = client->wait_for_notification(
      "AUTH", [](const Json& p) { return p["aliases"].array_items().size() == 1; });
  EXPECT_EQ(auth["params"]["account_id"], Json("acct-example-com"));
  EXPECT_EQ(auth["params"]["aliases"], Json(Json::array{Params{{"address", "maya@alias.example"}}}));
  // The same address again is kept once; another joins it.
  ASSERT_EQ(addAlias(user, "acct-example-com", "maya@alias.example")["ok"], Json(true));
  ASSERT_EQ(addAlias(user, "acct-example-com", "lind@alias.example")["ok"], Json(true));
  // The condition accepts two or more on purpose. Had the repeated address been stored twice, an
  // AUTH listing it twice would be picked up here and fail the comparison. The order is that of
  // adding: "maya" stays before "lind".
  const Json both = client->wait_for_notification(
      "AUTH", [](const Json& p) { return p["aliases"].array_items().size() >= 2; });
  EXPECT_EQ(both["params"]["aliases"], Json(Json::array{Params{{"address", "maya@alias.example"}},
                                                         Params{{"address", "lind@alias.example"}}}));

  const struct {
    const char* what;
    std::string user, account, address;
  } refused[] = {
      {"an account the user has not added", user, "acct-example-net", "jon@alias.example"},
      {"an unknown user", "nobody", "acct-example-com", "x@alias.example"},
      {"no address", user, "acct-example-com", ""},
  };
  for (const auto& c : refused) EXPECT_EQ(addAlias(c.user, c.account, c.address)["ok"], Json(false)) << c.what;
}

// The conversations left unread: new mail is, and a client's reading its e-mail takes its
// conversation off; a mailbox names only its own.
TEST_F(ServerTest, ControlSocketNamesTheConversationsLeftUnread) {
  const std::string path = startWithControl();
  Json state;
  auto client = signed_in(&state);
  ASSERT_TRUE(add_account(*client, "maya.lind@example.com", "sample-com-password").is_object());
  // Ids are collected into a set, as only membership matters and the order of the answer does not.
  auto unread = [&](const std::string& account) {
    const Json answer = parse(ask(path, R"({"op":"unread_items","account_id":")" + account + R"("})"));
    EXPECT_EQ(answer["ok"], Json(true)) << answer.dump();
    std::set<std::string> ids;
    for (const Json& id : answer["items"].array_items()) ids.insert(id.string_value());
    return ids;
  };
  const Json delivered =
      parse(ask(path, R"({"op":"deliver","account_id":"acct-example-com","from_name":"Ola",)"
                      R"("from_address":"ola@nowhere.example","subject":"Hi","html":"<p>Hi</p>"})"));
  const std::string item = delivered["item_id"].string_value();
  ASSERT_FALSE(item.empty()) << delivered.dump();
  // This is taken after the delivery, so it already includes the new conversation, and what is
  // expected later is this set without that one id.
  const std::set<std::string> before = unread("acct-example-com");
  EXPECT_EQ(before.count(item), 1u);
  EXPECT_EQ(unread("acct-example-net").count(item), 0u);

  // Conversations are what the command names, but the read flag belongs to an e-mail, so the
  // e-mail's id is looked up in the snapshot by the conversation it points to. The new
  // conversation holds a single e-mail, and reading that one is enough.
  std::string email;
  for (const Json& doc : snapshot(*client, "acct-example-com")["docs"]["email"].array_items())
    if (doc["p_id"] == Json(item)) email = doc["_id"].string_value();
  ASSERT_FALSE(email.empty());
  ASSERT_TRUE(client->request("EMAIL_UPDATE",
                              Params{{"doc", Params{{"_id", email}, {"acct_id", "acct-example-com"}, {"read", true}}}})["result"]
                  .is_object());
  std::set<std::string> after = before;
  after.erase(item);
  // Comparing whole sets shows that the other unread conversations were left alone.
  EXPECT_EQ(unread("acct-example-com"), after);
}

}  // namespace
// The user's rules as kept: the sample mailbox's, given with the account, stand active until a
// client turns one off, which then alone stands ignored.
TEST_F(ServerTest, ControlSocketListsAUsersRulesWithTheirStates) {
  const std::string path = startWithControl();
  Json state;
  auto client = signed_in(&state);
  const std::string user = state["user_id"].string_value();
  auto rules = [&] {
    const Json answer = parse(ask(path, R"({"op":"rules","user_id":")" + user + R"("})"));
    EXPECT_EQ(answer["ok"], Json(true)) << answer.dump();
    return answer["rules"].array_items();
  };
  // The user has no rules before an account is added, so those found afterwards came with it.
  EXPECT_TRUE(rules().empty());
  ASSERT_TRUE(add_account(*client, "maya.lind@example.com", "sample-com-password").is_object());
  const std::vector<Json> given = rules();
  // More than one rule is needed: the second is turned off below, and at least one other must
  // remain to show that it was not touched.
  ASSERT_GT(given.size(), 1u);
  for (const Json& rule : given) EXPECT_EQ(rule["state"], Json(static_cast<int>(sync_server::kRuleActive)));
  const Json turnedOff = given[1];
  // The rule is sent back whole, as it was listed. The action names the decision, which is a
  // different value from the state the rule ends up in: kRuleTurnedOff goes in and kRuleIgnored is
  // what the list shows.
  ASSERT_TRUE(client->request("AUTO_SWIPE_DECISION", Params{{"auto_swipe", turnedOff},
                                                             {"action", static_cast<int>(sync_server::kRuleTurnedOff)}})["result"]
                  .is_object());
  const std::vector<Json> after = rules();
  // A rule that was turned off stays in the list; only its state changes.
  ASSERT_EQ(after.size(), given.size());
  for (const Json& rule : after)
    EXPECT_EQ(rule["state"], Json(static_cast<int>(rule["_id"] == turnedOff["_id"] ? sync_server::kRuleIgnored
                                                                                 : sync_server::kRuleActive)))
        << rule.dump();
  EXPECT_TRUE(parse(ask(path, R"({"op":"rules","user_id":"nobody"})"))["rules"].array_items().empty());
}

}  // namespace sync_server_test
