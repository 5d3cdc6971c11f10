// The program's analytics records as an administrator finds them: in the ledger folder of its
// profile, where the event ledger keeps the log files it has not uploaded yet (a chain of gzip
// streams each, or plain text for the "upload_" files it adopts; one record a line), and at the
// server's log-file path, which keeps every file posted to it. A record is the JSON line the program wrote; a record is the same record wherever
// it is found, its time stamp making it unique.
//
// Plain functions; any thread.
#pragma once

#include <set>
#include <string>

#include "tools/kestrun_run/server_control.h"

namespace e2e {

// The ledger folder the run program gives the event ledger in `profile` (its caches' folder).
std::string ledgerFolder(const std::string& profile);
// The records of every log file in the folder, the current one and the closed ones waiting for
// upload; none when there is no folder. Throws std::runtime_error when the folder cannot be listed
// or a log file cannot be read whole (not opened, not read, a gzip file cut short), so that no
// record it holds goes unseen.
std::set<std::string> ledgerRecords(const std::string& profile);
// The records of the log files the server took (answered 200). Throws std::runtime_error when the
// server could not read one.
std::set<std::string> uploadedRecords(const kestrun_run::ServerControl& server);
// The record's event ("event_type" of its data); "" when it is not such a record.
std::string eventOf(const std::string& record);
// The record's value of `key` in the data's "extra_data", as JSON text; "" when it has none.
std::string extraOf(const std::string& record, const std::string& key);

}  // namespace e2e
