// The program's control channel: a Unix socket that takes one JSON command per line and answers
// each with one JSON line. Commands ("op" and its members):
//
//   {"op":"address"}                  -> {"ok":true,"host":"127.0.0.1","port":N,"resource_port":N}
//   {"op":"notify","user_id":U,"method":M,"params":{}} push any notification to the user's devices
//   {"op":"deliver","account_id":A,"from_name":..,"from_address":..,"subject":..,"html":..
//    [,"item_id":I][,"announce":false][,"state":S]
//    [,"attachment_name":N,"attachment_type":T,"attachment_content":C|"attachment_base64":B]}
//                                                      -> {"ok":true,"item_id":..}; unannounced
//                                                         mail reaches devices with their next
//                                                         snapshot only; the conversation stands
//                                                         in state S with it (2, the inbox, when
//                                                         not given; 9 spam; S is one of 1-5
//                                                         or 9); with an attachment (text C,
//                                                         or any bytes as base64 B, of MIME
//                                                         type T) named N at the body's end
//   {"op":"fail","method":M,"count":N,"code":C}        the next N requests of M fail with C
//   {"op":"drop","method":M,"count":N}                 the next N requests of M go unanswered
//   {"op":"lose","method":M,"count":N}                 the next N requests of M are applied, but
//                                                      their requester hears nothing of them
//   {"op":"devices","user_id":U}                       -> {"ok":true,"devices":[..]}
//   {"op":"accounts","user_id":U}                      -> {"ok":true,"accounts":[{"account_id":..,
//                                                         "address":..,"authorized":B}]}: the
//                                                         mail accounts linked to the user,
//                                                         B false while one stands revoked
//   {"op":"item_states","account_id":A}               -> {"ok":true,"states":{"2":N,..}}: how many
//                                                         of the mailbox's conversations stand in
//                                                         each state (2 the inbox, 1 deferred, ..)
//   {"op":"record","on":B}                             starts or stops keeping what clients send
//   {"op":"received","method":M}                       -> {"ok":true,"params":[..]}: the params of
//                                                         each request of M kept, in order
//   {"op":"twofactor_code","checkpoint_token":T} or {"op":"twofactor_code","email":E}
//                                                      -> {"ok":true,"code":"123456"}, the pending
//                                                         code as the account's phone shows it
//   {"op":"fail_rest","path":P,"count":N,"status":S,"body":B}  the next N requests of the sign-in
//                                                      services' path P are answered S with B,
//                                                      not served
//   {"op":"certificate"}                               -> {"ok":true,"pem":..,"hosts":[..]}: the
//                                                         HTTPS side's leaf, for a per-host allowance
//   {"op":"client_settings"}                           -> {"ok":true, ...}: what the application
//                                                         needs to sign in (web_options.h)
//   {"op":"log_files"}                                 -> {"ok":true,"files":[{"path":..,"status":N,
//                                                         "readable":B,"records":[..]}]}: the log
//                                                         files posted to the log-file path, in
//                                                         order, each with its records split at
//                                                         new lines, read as gzip when its
//                                                         content-encoding says so, else as text
//                                                         (log_file_records); a body that cannot
//                                                         be read so is not readable and has none
//   {"op":"items","account_id":A,"state":S}            -> {"ok":true,"items":[{"id":..,"subject":..}]}:
//                                                         the mailbox's conversations in state S,
//                                                         by "modified_at" descending, then id:
//                                                         the order of a client's inbox, archive,
//                                                         lists and trash (its deferred place
//                                                         sorts by reminder; it hides conversations
//                                                         without mail, listed here)
//   {"op":"suggest","account_id":A,"item_id":I,"user_id":U,"state":S}
//                                                      -> {"ok":true,"rule_id":..}: the user is
//                                                         offered a rule moving mail from the
//                                                         conversation's sender to state S (1, 3,
//                                                         4 or 5); U is a user linked to A
//   {"op":"add_alias","user_id":U,"account_id":A,"address":E}
//                                                      the user's account A gains the alias E, as
//                                                      when the user adds it on another device:
//                                                      the user's devices are told (AUTH)
//   {"op":"uploads","account_id":A}                    -> {"ok":true,"uploads":[{"email_id":..,
//                                                         "name":..,"content_base64":..}]}: the
//                                                         files uploaded with the mailbox's
//                                                         messages, by e-mail id, then name
//   {"op":"unread_items","account_id":A}               -> {"ok":true,"items":[..]}: the ids of the
//                                                         mailbox's conversations that hold an
//                                                         e-mail not read, in id order
//   {"op":"picture_fetches"}                           -> {"ok":true,"fetches":[{"name":..,"headers":
//                                                         {..}}]}: each GET of a pictures-directory
//                                                         file on the resource port, in order,
//                                                         with its headers (names in lower case;
//                                                         a value not UTF-8 has its bytes from
//                                                         0x80 up as \xNN, backslashes doubled)
//   {"op":"picture_cookie","value":V}                 pictures found are answered with
//                                                         "Set-Cookie: V; Path=/" ("" for none)
//   {"op":"revoke","account_id":A}                     the mailbox's grant is taken back: the
//                                                      account stands unauthorised for its users
//                                                      and no device may read it or its files,
//                                                      until one authorises it again with good
//                                                      credentials (ACCOUNT_CREATE or
//                                                      ACCOUNT_UPDATE); the devices that held it
//                                                      are disconnected
//   {"op":"account_devices","account_id":A}            -> {"ok":true,"devices":[..]}: the devices
//                                                         that may read the account, in id order
//   {"op":"rules","user_id":U}                        -> {"ok":true,"rules":[..]}: the user's
//                                                         auto-swipe rules as kept, with their
//                                                         states and counts, in id order
//
// A failed command answers {"ok":false,"error":text}. One thread accepts and serves clients one
// after another.
#pragma once

#include <string>
#include <thread>

#include "tools/sync_server/sync_server.h"

namespace sync_server {

class ControlSocket {
 public:
  // Listens at `path` (an old socket file there is replaced). Throws std::runtime_error on failure.
  ControlSocket(SyncServer& server, std::string path);
  ~ControlSocket();
  ControlSocket(const ControlSocket&) = delete;
  ControlSocket& operator=(const ControlSocket&) = delete;

  // One command line's answer; what a client of the socket receives.
  std::string run(const std::string& line);

 private:
  void serve();

  SyncServer& server_;
  std::string path_;
  int fd_ = -1;
  std::thread thread_;
};

}  // namespace sync_server
