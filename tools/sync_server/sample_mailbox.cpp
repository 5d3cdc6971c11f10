/*
 * Fills a SyncStore with invented mailboxes whose content is repeatable: the account id gives a
 * seed, the seed drives one Dice, and every choice made from the text tables below is a draw from
 * it. generate() builds an account's objects in memory as JSON text; seed_sample_mailbox() writes
 * them to the store after the account's mailbox record, while sample_counts() builds them again
 * only to count them. The clock enters through dates alone, so both callers get the same objects
 * for an account. A separate path, seed_generated_conversations(), writes as many plain, uniform
 * conversations as asked and uses no Dice.
 */
#include "tools/sync_server/sample_mailbox.h"

#include <array>
#include <cstdio>

#include "tools/sync_server/json.h"
#include "tools/sync_server/rule_values.h"
#include "tools/sync_server/sync_store.h"

namespace sync_server {

namespace {

// At seven hours apart, 100 conversations reach back 99 * 7 = 693 hours, about 29 days.
constexpr int kConversations = 100;  // per account
constexpr int64_t kHour = 60 * kMinute;

// A small fixed-seed generator (the one of Numerical Recipes), so the sample never depends on the
// standard library's distributions.
class Dice {
 public:
  explicit Dice(uint32_t seed) : state_(seed) {}
  // The multiplication wraps modulo 2^32, which is well defined for unsigned numbers. The low bits
  // of such a generator repeat after short periods, and below() takes a remainder that would
  // expose them, so the lowest eight are dropped; results lie in 0 to 2^24 - 1.
  uint32_t next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  // A number from 0 to n - 1; below(6) gives 0 to 5. `n` must be positive, as zero would divide by
  // zero.
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
  // The table's size is part of the draw: adding an entry to a table changes which entries are
  // picked from it throughout the sample. The reference points into the table itself, so callers
  // may keep it as long as the table lives.
  template <class T, size_t N>
  const T& pick(const std::array<T, N>& from) {
    return from[static_cast<size_t>(below(static_cast<int>(N)))];
  }

 private:
  uint32_t state_;
};

struct Person {
  const char* name;
  const char* address;
};

// These people serve as correspondents, copied recipients, draft recipients and the senders that
// rules match. The top-level domain "example" is reserved, so no address here can belong to a real
// mailbox.
const std::array<Person, 16> kPeople = {{
    {"Maren Holt", "maren.holt@fjordline.example"},
    {"Tobias Crane", "tobias@cranearchitects.example"},
    {"Priya Raman", "priya.raman@northwind-labs.example"},
    {"Jonas Weller", "jonas.weller@kettlebrook.example"},
    {"Lucia Ferro", "lucia@ferro-studio.example"},
    {"Owen Blake", "owen.blake@harbourbank.example"},
    {"Ines Castell", "ines.castell@castell-legal.example"},
    {"Sam Okafor", "sam@okafor-events.example"},
    {"Hana Mori", "hana.mori@lanternpress.example"},
    {"Felix Anders", "felix.anders@ridgeway-school.example"},
    {"Nora Lindqvist", "nora@lindqvist-design.example"},
    {"Dev Kapoor", "dev.kapoor@quillworks.example"},
    {"Greta Sommer", "greta.sommer@alpine-rail.example"},
    {"Rafael Duarte", "rafael@duarte-coffee.example"},
    {"Ada Brennan", "ada.brennan@brennan-clinic.example"},
    {"Yusuf Demir", "yusuf.demir@meridian-travel.example"},
}};

// The declared size has to equal the number of strings. With fewer strings the array would still
// compile, but end in null pointers that a draw could hand to code expecting text. The same goes
// for the other tables of strings.
const std::array<const char*, 20> kTopics = {
    "Quarterly budget review",       "Team offsite in March",        "Invoice 2291 for the design work",
    "Your order has shipped",        "Draft of the grant proposal",  "Lunch on Thursday?",
    "Flight change confirmation",    "Kitchen renovation quote",     "Book club: next pick",
    "Server maintenance window",     "Photos from the weekend",      "Contract renewal",
    "School concert schedule",       "Recipe you asked for",         "Interview follow-up",
    "Apartment viewing on Saturday", "Minutes of the board meeting", "New brand guidelines",
    "Dentist appointment reminder",  "Plans for the garden",
};

const std::array<const char*, 12> kOpenings = {
    "Thanks for getting back to me so quickly.",
    "I hope your week is going well.",
    "Following up on our call this morning.",
    "Quick note before I head out.",
    "As promised, here are the details.",
    "Sorry for the slow reply, it has been a busy few days.",
    "Good news on this one.",
    "I had another look at the numbers.",
    "Just checking in on where we landed.",
    "A couple of thoughts after reading your notes.",
    "Here is the summary I mentioned.",
    "Let me know if anything here looks off.",
};

// Neighbouring literals without a comma between them form one entry, which is how the long
// sentences span two lines. A comma lost between two entries would join them and leave a null at
// the end.
const std::array<const char*, 12> kMiddles = {
    "The revised figures come in a little under what we planned, mostly because the venue gave us a "
    "discount for booking early.",
    "We can keep the original timeline if the second review happens by Friday; otherwise everything "
    "moves by a week.",
    "I spoke to the supplier and they can deliver the remaining pieces on Tuesday between nine and noon.",
    "The committee liked the proposal but asked for a clearer section on how we measure results.",
    "Parking is behind the building; ring the bell at the side entrance and someone will let you in.",
    "The quote covers labour and materials, but not the disposal of the old cabinets.",
    "I have attached the latest version with the changes from Monday highlighted in yellow.",
    "If the weather holds we will start at ten; if not, we move everything to the hall next door.",
    "Two of the five invoices are paid; the other three are waiting on the purchase order numbers.",
    "The new schedule puts the rehearsal on Wednesday evening and the concert on Saturday afternoon.",
    "Everyone agreed to keep the meeting to forty-five minutes and to circulate the agenda a day ahead.",
    "The warranty covers the first two years, and the extended plan is optional.",
};

// The comma belongs to the text, because the sender's name follows on the next line of the
// message.
const std::array<const char*, 8> kClosings = {
    "Talk soon,",    "Best,",         "Thanks again,",   "Cheers,",
    "Warm regards,", "All the best,", "Speak tomorrow,", "Many thanks,",
};

// The order matters: a list's position becomes the number in its id, so "Travel" is list 001 of
// each account. Rules refer to a list by its name, conversations by its id.
const std::array<const char*, 6> kListNames = {"Receipts", "Travel",      "Family",
                                               "Projects", "Newsletters", "Read later"};

// Auto-swipe rules: they match a sender (field 31) and are active (21). Destinations are item
// states: 3 archive, 4 trash, 5 a list, 1 deferred (here snoozed until tomorrow, snooze type 4,
// deferral type 4 "by snooze type").
constexpr int kListed = 5;
constexpr int kDeferred = 1;
constexpr int kDeferBySnoozeType = 4;
// Equal to kDeferBySnoozeType only by coincidence: this one goes into "snooze_type", the other
// into "deferral_type".
constexpr int kTomorrow = 4;
// A deferred conversation of the sample waits until a time (deferral type 2, snooze type 1 "none").
constexpr int kDeferUntilTime = 2;
constexpr int kNoSnooze = 1;
const std::array<int, 4> kRuleDestinations = {3, 4, kListed, kDeferred};

// Each row holds the file name, the MIME type and the content. The content is handled as a C
// string, so it cannot contain a zero byte.
const std::array<std::array<const char*, 3>, 4> kAttachments = {{
    {"budget-2027.csv", "text/csv", "category,planned,actual\nvenue,4200,3900\ncatering,2600,2710\n"},
    {"agenda.txt", "text/plain", "1. Welcome\n2. Review of last quarter\n3. Plans\n4. Any other business\n"},
    {"notes.md", "text/markdown", "# Notes\n\n- confirm the supplier\n- send the revised quote\n"},
    {"itinerary.txt", "text/plain", "Depart 08:15, arrive 11:40. Hotel check-in from 15:00.\n"},
}};

// Works in one pass over the input, so the ampersands it writes are not escaped again: a<b & c
// becomes a&lt;b &amp; c. Text that is already escaped would be escaped a second time. Single
// quotes stay as they are, so the result suits element text and attributes in double quotes.
std::string escape_html(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Returns a new reference that the caller must pass on to an owner; here that is json_put,
// json_array_append_new or the "o" format of json_pack.
json_t* name_json(const char* name, const char* address) {
  return json_pack("{s:s, s:s}", "name", name, "address", address);
}

// Builds ids such as "item-acct-example-com-007" or, with `b`, "email-acct-example-com-007-2". A
// negative `b` means there is no second number. The account id inside keeps the accounts' ids
// apart, and the zero padding makes ids sort as text in numeric order up to 999.
std::string id_of(const char* prefix, const SampleAccount& account, int a, int b = -1) {
  char text[96];
  if (b < 0)
    std::snprintf(text, sizeof(text), "%s-%s-%03d", prefix, account.account_id.c_str(), a);
  else
    std::snprintf(text, sizeof(text), "%s-%s-%03d-%d", prefix, account.account_id.c_str(), a, b);
  return text;
}

// Everything of one account, in the order it is stored. Dates are laid out around `newest`, the
// time of the newest message: older mail backwards from it, reminders forwards.
std::vector<StoredObject> generate(const SampleAccount& account, uint32_t seed, int64_t newest) {
  // All random choices below share this one sequence, so the order of the draws is part of the
  // result. A draw added, removed or moved changes everything generated after it, and with it the
  // numbers of e-mails and attachments that sample_counts() reports.
  Dice dice(seed);
  std::vector<StoredObject> objects;
  // Takes the document over and keeps only its text, so each document must be complete before it
  // is added.
  auto add = [&](const std::string& kind, const std::string& id, JsonPtr doc) {
    objects.push_back({account.account_id, kind, id, 0, json_text(doc.get())});
  };

  for (size_t i = 0; i < kListNames.size(); ++i) {
    JsonPtr list(json_object());
    json_put(list.get(), "_id", json_string(id_of("list", account, static_cast<int>(i)).c_str()));
    json_put(list.get(), "acct_id", json_string(account.account_id.c_str()));
    json_put(list.get(), "name", json_string(kListNames[i]));
    // Lists are created 400 days back, long before the oldest message, and one hour apart, so
    // sorting by creation date gives the order of the table.
    json_put(list.get(), "created_at",
             json_integer(newest - 400 * 24 * kHour + static_cast<int64_t>(i) * kHour));
    add("list", id_of("list", account, static_cast<int>(i)), std::move(list));
  }

  for (int c = 0; c < kConversations; ++c) {
    const std::string item_id = id_of("item", account, c);
    const char* topic = dice.pick(kTopics);
    const Person& other = dice.pick(kPeople);
    const int emails = 1 + dice.below(4);
    // The random part is at most 299 minutes, less than the seven-hour step, so conversation c
    // always ends later than conversation c + 1. For c = 1 the last message falls between 7 hours
    // and 11 hours 59 minutes before `newest`.
    int64_t when = newest - static_cast<int64_t>(c) * 7 * kHour - dice.below(5 * 60) * 60000;
    // Newest conversations sit in the inbox; older ones are spread over the other places.
    int roll = dice.below(100);
    // The first 30 conversations get state 2 whatever the roll. For the others, 0 to 54 gives 3
    // (archive), 55 to 69 gives 5 (a list), 70 to 81 gives 1 (deferred), 82 to 93 gives 2 again
    // and 94 to 99 gives 4 (trash).
    int state = c < 30 ? 2 : roll < 55 ? 3 : roll < 70 ? 5 : roll < 82 ? 1 : roll < 94 ? 2 : 4;

    JsonPtr item(json_object());
    json_put(item.get(), "_id", json_string(item_id.c_str()));
    json_put(item.get(), "acct_id", json_string(account.account_id.c_str()));
    json_put(item.get(), "subject", json_string(topic));
    json_put(item.get(), "type", json_integer(1));
    json_put(item.get(), "state", json_integer(state));
    // The time of the first e-mail, as messages are one hour apart and the last one is at `when`.
    // With three e-mails they stand at when - 2h, when - 1h and `when`, which is also the item's
    // modification time.
    json_put(item.get(), "created_at", json_integer(when - (emails - 1) * kHour));
    json_put(item.get(), "modified_at", json_integer(when));
    if (state == 5)
      json_put(item.get(), "list_id",
               json_string(id_of("list", account, dice.below(static_cast<int>(kListNames.size()))).c_str()));
    // Deferred until a time in the coming three weeks.
    if (state == 1) {
      json_put(item.get(), "deferral_type", json_integer(kDeferUntilTime));
      // The draw covers 0 to 503, so the reminder comes 1 to 504 hours after `newest`, and 504
      // hours are exactly 21 days.
      json_put(item.get(), "deferral_data",
               json_pack("{s:I, s:i}", "remind_at",
                         static_cast<json_int_t>(newest + (1 + dice.below(21 * 24)) * kHour), "snooze_type",
                         kNoSnooze));
    }
    add("item", item_id, std::move(item));

    for (int e = 0; e < emails; ++e) {
      const std::string email_id = id_of("email", account, c, e);
      // The two sides take turns and the other person starts, so e-mails 0 and 2 are received and
      // 1 and 3 are sent. Even a conversation of one e-mail thus has a message from someone else,
      // which suggest_rule() needs to find a sender.
      const bool from_me = e % 2 == 1;
      const char* opening = dice.pick(kOpenings);
      const char* middle = dice.pick(kMiddles);
      const char* closing = dice.pick(kClosings);
      const bool attach = dice.below(6) == 0;
      std::string sender_name = from_me ? account.name : other.name;
      std::string first = other.name;
      // When a name has no space, find() returns npos and substr() keeps the whole name.
      first = first.substr(0, first.find(' '));
      std::string html = "<div dir=\"ltr\"><p>Hi " +
                         escape_html(from_me ? first : account.name.substr(0, account.name.find(' '))) +
                         ",</p><p>" + escape_html(opening) + "</p><p>" + escape_html(middle) + "</p>";
      if (attach) {
        const auto& file = dice.pick(kAttachments);
        // Uses the same two numbers as the e-mail's id, which is unique because an e-mail carries
        // at most one attachment.
        const std::string attachment_id = id_of("att", account, c, e);
        char tag[256];
        // The values go in unescaped; they come from the account id and the constant table, none
        // of which contains a quote or an angle bracket. A new file name has to keep to that.
        std::snprintf(tag, sizeof(tag),
                      "<kestrun-attach data-id=\"%s\" data-name=\"%s\" data-type=\"%s\" data-size=\"%zu\">"
                      "</kestrun-attach>",
                      attachment_id.c_str(), file[0], file[1], std::string(file[2]).size());
        html += tag;
        JsonPtr attachment(json_pack("{s:s, s:s, s:s, s:s, s:s, s:s}", "_id", attachment_id.c_str(),
                                     "acct_id", account.account_id.c_str(), "email_id", email_id.c_str(),
                                     "name", file[0], "mime_type", file[1], "content", file[2]));
        add("attachment", attachment_id, std::move(attachment));
      }
      html += "<p>" + escape_html(closing) + "<br>" + escape_html(sender_name) + "</p></div>";
      std::string preview = std::string(opening) + " " + middle;
      // 117 characters plus three dots make exactly 120. The cut counts bytes, so it relies on the
      // tables being plain ASCII; otherwise it could split a character and leave invalid UTF-8.
      if (preview.size() > 120) preview = preview.substr(0, 117) + "...";

      JsonPtr email(json_object());
      json_put(email.get(), "_id", json_string(email_id.c_str()));
      json_put(email.get(), "acct_id", json_string(account.account_id.c_str()));
      json_put(email.get(), "p_id", json_string(item_id.c_str()));
      json_put(email.get(), "subject", json_string(e == 0 ? topic : ("Re: " + std::string(topic)).c_str()));
      json_put(email.get(), "created_at", json_integer(when - (emails - 1 - e) * kHour));
      json_put(email.get(), "conversation", json_string(html.c_str()));
      json_put(email.get(), "full_conversation", json_string(html.c_str()));
      json_put(email.get(), "is_html", json_true());
      json_put(email.get(), "preview", json_string(preview.c_str()));
      // Only the last e-mail of conversations 0 to 9 is unread, since those all have state 2. That
      // makes ten unread e-mails per account, whatever the seed.
      json_put(email.get(), "read", json_boolean(state != 2 || c >= 10 || e < emails - 1));
      json_put(email.get(), "sent", json_boolean(from_me));
      json_put(email.get(), "starred", json_boolean(dice.below(12) == 0));
      json_put(email.get(), "from",
               from_me ? name_json(account.name.c_str(), account.address.c_str())
                       : name_json(other.name, other.address));
      JsonPtr to(json_array());
      json_array_append_new(to.get(), from_me ? name_json(other.name, other.address)
                                              : name_json(account.name.c_str(), account.address.c_str()));
      json_put(email.get(), "to", to.release());
      // About one e-mail in four has a copied recipient; the others have no "cc" member at all,
      // not an empty array.
      if (dice.below(4) == 0) {
        const Person& copy = dice.pick(kPeople);
        JsonPtr cc(json_array());
        json_array_append_new(cc.get(), name_json(copy.name, copy.address));
        json_put(email.get(), "cc", cc.release());
      }
      add("email", email_id, std::move(email));
    }
  }

  // Rules a user of this account has made before, in the client's rule form: mail from a sender
  // goes straight to the archive, the trash, a list or a snooze. The rule's id and owner are given
  // when a user adds the account (see `user_rule`).
  for (int r = 0; r < 8; ++r) {
    // Steps of 5 through 16 people reach eight different ones: offsets 0, 5, 10, 15, 4, 9, 14 and
    // 3 from the seed's start. They must differ because give_sample_rules() makes a rule's id from
    // the sender's address. With 20 people the steps would return to the first after four rules,
    // and ids would collide.
    const Person& person = kPeople[static_cast<size_t>((r * 5 + static_cast<int>(seed)) % kPeople.size())];
    const int destination = kRuleDestinations[static_cast<size_t>(r) % kRuleDestinations.size()];
    // What else the action needs depends on the destination: a list's name for 5, the kind of
    // snooze for 1, nothing for 3 and 4. Eight rules go through the four destinations twice, so
    // rules 2 and 6 file into "Family" and "Receipts".
    JsonPtr action(json_pack("{s:i}", "state", destination));
    if (destination == kListed)
      json_put(action.get(), "list_name",
               json_string(kListNames[static_cast<size_t>(r) % kListNames.size()]));
    if (destination == kDeferred) {
      json_put(action.get(), "deferral_type", json_integer(kDeferBySnoozeType));
      json_put(action.get(), "deferral_data", json_pack("{s:i}", "snooze_type", kTomorrow));
    }
    // The "o" format takes over the reference released from `action`. The last actions lie 30
    // hours apart, so no two rules of an account tie in the order auto_swipe_rules_get() sorts and
    // cuts its pages by.
    JsonPtr rule(json_pack("{s:{s:i, s:s, s:s}, s:o, s:i, s:i, s:I}", "pattern", "key",
                           static_cast<int>(kRuleSenderField), "value", person.address, "aux", person.name,
                           "action", action.release(), "state", static_cast<int>(kRuleActive), "count",
                           1 + dice.below(20), "last_action",
                           static_cast<json_int_t>(newest - static_cast<int64_t>(r) * 30 * kHour)));
    // Stored under a kind of its own and owned by the account, as a template without "_id" or
    // "user_id". give_sample_rules() fills those in and saves the copy as the user's "auto_swipe".
    add("sample_auto_swipe", id_of("rule", account, r), std::move(rule));
  }

  for (int d = 0; d < 3; ++d) {
    const Person& person = dice.pick(kPeople);
    const std::string draft_id = id_of("draft", account, d);
    JsonPtr to(json_array());
    json_array_append_new(to.get(), name_json(person.name, person.address));
    std::string content = "<div dir=\"ltr\"><p>" + escape_html(dice.pick(kOpenings)) + "</p></div>";
    // Members with the formats "n" and "[]" take a key but no value, so the arguments do not run
    // in pairs: "item_id" is followed at once by "created_at", and "cc" by "bcc". When a member is
    // added, the format and the arguments have to change together.
    JsonPtr data(json_pack("{s:n, s:I, s:I, s:s, s:i, s:o, s:o, s:[], s:[], s:s, s:n, s:s, s:b}", "item_id",
                           "created_at", static_cast<json_int_t>(newest - d * kHour), "modified_at",
                           static_cast<json_int_t>(newest - d * kHour), "subject", dice.pick(kTopics),
                           "draft_type", 0, "to", to.release(), "from",
                           name_json(account.name.c_str(), account.address.c_str()), "cc", "bcc", "content",
                           content.c_str(), "base_email_id", "eventual_email_id",
                           id_of("sent", account, d).c_str(), "is_full_body", 1));
    JsonPtr draft(json_pack("{s:s, s:i, s:{}, s:o}", "_id", draft_id.c_str(), "type", 1, "version", "data",
                            data.release()));
    add("sample_user_item", draft_id, std::move(draft));
  }
  return objects;
}

// The 32-bit FNV-1a hash. It is written out because std::hash may differ between standard
// libraries, which would give the same account different mail.
uint32_t seed_of(const std::string& account_id) {
  uint32_t seed = 2166136261u;
  // The cast keeps bytes above 127 from being sign-extended where char is signed, which would
  // change the hash from platform to platform.
  for (char c : account_id) seed = (seed ^ static_cast<unsigned char>(c)) * 16777619u;
  return seed;
}

}  // namespace

// Built on the first call and kept until the program ends, so references to the accounts stay
// valid. The account id also seeds the content: renaming it changes the account's mail, not just
// its ids.
const std::vector<SampleAccount>& sample_accounts() {
  static const std::vector<SampleAccount> accounts = {
      {"acct-example-com", "maya.lind@example.com", "Maya Lind", 1, "sample-com-password", "sample-com-code"},
      {"acct-example-net", "jon.ferris@example.net", "Jon Ferris", 2, "sample-net-password",
       "sample-net-code"},
      {"acct-example-org", "aiko.tan@example.org", "Aiko Tan", 3, "sample-org-password", "sample-org-code"},
  };
  return accounts;
}

// Rounds the time down to a whole minute, and all generated mail dates follow from it in whole
// minutes. Ids do not depend on the time, so seeding the same store again saves under the same ids
// with newer dates.
void seed_sample_mailbox(SyncStore& store, int64_t now_ms) {
  const int64_t newest = now_ms - now_ms % kMinute;
  for (const SampleAccount& account : sample_accounts()) {
    JsonPtr mailbox(json_pack("{s:s, s:s, s:s, s:i, s:s, s:s}", "account_id", account.account_id.c_str(),
                              "data", account.address.c_str(), "name", account.name.c_str(), "type",
                              account.type, "password", account.password.c_str(), "access_code",
                              account.access_code.c_str()));
    store.put_record("mailbox", account.account_id, "", json_text(mailbox.get()));
    for (const StoredObject& object : generate(account, seed_of(account.account_id), newest)) {
      JsonPtr doc = json_parse(object.doc);
      store.save(object.owner, object.kind, object.id, doc.get());
    }
  }
}

// Meant for volume: nothing is random and the dates start from a fixed base, so equal arguments
// give equal documents. Zero or a negative number of conversations writes nothing.
void seed_generated_conversations(SyncStore& store, const std::string& account_id, int conversations) {
  const int64_t base = 1700000000000;
  for (int c = 0; c < conversations; ++c) {
    const std::string item_id = "generated-item-" + std::to_string(c);
    const std::string subject = "Generated conversation " + std::to_string(c);
    // Each conversation takes three consecutive milliseconds, one per e-mail, so e-mail n is dated
    // base + n and no two share a time. Conversation 5 starts at base + 15, its last e-mail is at
    // base + 17, and conversation 6 starts at base + 18.
    const int64_t at = base + c * 3;
    JsonPtr item(json_pack("{s:s, s:s, s:s, s:i, s:i, s:I, s:I}", "_id", item_id.c_str(), "acct_id",
                           account_id.c_str(), "subject", subject.c_str(), "type", 1, "state", 2,
                           "created_at", static_cast<json_int_t>(at), "modified_at",
                           static_cast<json_int_t>(at + 2)));
    store.save(account_id, "item", item_id, item.get());
    for (int e = 0; e < 3; ++e) {
      // Numbers the e-mails across all conversations. Senders repeat after 200, so e-mail 200 is
      // again from person0, while the three e-mails of one conversation come from three different
      // people.
      const int n = c * 3 + e;
      const std::string email_id = "generated-email-" + std::to_string(n);
      const std::string sender = "person" + std::to_string(n % 200) + "@example.biz";
      const std::string html = "<p>Message " + std::to_string(n) + " of the generated mailbox.</p>" + "<p>" +
                               std::string(300, 'b') + "</p>";
      // The strings built inside the call live until the full expression ends, and json_pack
      // copies them, so the pointers from c_str() remain valid long enough.
      JsonPtr email(json_pack(
          "{s:s, s:s, s:s, s:s, s:I, s:s, s:s, s:b, s:s, s:b, s:b, s:b, s:{s:s, s:s}, s:[{s:s, s:s}]}", "_id",
          email_id.c_str(), "acct_id", account_id.c_str(), "p_id", item_id.c_str(), "subject",
          subject.c_str(), "created_at", static_cast<json_int_t>(at + e), "conversation", html.c_str(),
          "full_conversation", html.c_str(), "is_html", 1, "preview", std::string(120, 'p').c_str(), "read",
          1, "sent", 0, "starred", 0, "from", "name", ("Person " + std::to_string(n % 200)).c_str(),
          "address", sender.c_str(), "to", "name", "Maya Lind", "address", "maya.lind@example.com"));
      store.save(account_id, "email", email_id, email.get());
    }
  }
}

// Gets the totals by generating the account again, so they follow any change to generate() without
// a table to maintain. A new kind of object needs its own line here, and an id that is not a
// sample account's counts nothing.
SampleCounts sample_counts(const std::string& account_id) {
  SampleCounts counts;
  for (const SampleAccount& account : sample_accounts()) {
    if (account.account_id != account_id) continue;
    // Zero can stand in for the time because `newest` affects only dates, never a draw or the
    // number of objects.
    for (const StoredObject& object : generate(account, seed_of(account_id), 0)) {
      if (object.kind == "item") ++counts.items;
      if (object.kind == "email") ++counts.emails;
      if (object.kind == "list") ++counts.lists;
      if (object.kind == "attachment") ++counts.attachments;
      if (object.kind == "sample_auto_swipe") ++counts.rules;
      if (object.kind == "sample_user_item") ++counts.drafts;
    }
  }
  return counts;
}

}  // namespace sync_server
