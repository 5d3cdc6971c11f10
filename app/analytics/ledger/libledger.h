// The ledger library's whole outside interface: flat entry points over a record of its three
// components. They own the creation order (model, uploader, writer) and the stop order (uploader,
// then writer), and turn plain arguments into the components' operations.
//
// Threads: `libledger_run_writer` and `libledger_run_uploader` each on a thread of their own until
// they return; the others on the owner's thread. `libledger_free` only after both have returned.
#pragma once

#include <cstdint>
#include <string>

#include "app/analytics/ledger/ledger_model.h"
#include "app/analytics/ledger/ledger_settings.h"
#include "app/analytics/ledger/log_file_uploader.h"
#include "app/analytics/ledger/log_file_writer.h"

// Filled by a successful create, emptied by `libledger_free`; the owner allocates and releases it.
struct libledger_context {
  libledger::LedgerModel* model;
  libledger::LogFileWriter* writer;
  libledger::LogFileUploader* uploader;
};

// Creates the components with one URL for every file. 0, or -1 when the model cannot be made (the
// context is then left as it was).
int libledger_create(libledger_context* context, const char* folder, const char* url, const char* delimiter,
                     int64_t flush_interval_s, int64_t max_file_size, const libledger::LedgerSettings& settings = {});
// The same with a URL per file number: -1 for files adopted at start, then 1, 2, ... for each
// closed file (called on the writer's thread).
int libledger_create_with_url_callback(libledger_context* context, const char* folder,
                                       const libledger::UrlCallback& url_callback, const char* delimiter,
                                       int64_t flush_interval_s, int64_t max_file_size,
                                       const libledger::LedgerSettings& settings = {});
// Queues a copy of the message.
void libledger_log(libledger_context* context, std::string message);
void libledger_set_reachable(libledger_context* context, bool reachable);
void libledger_force_upload(libledger_context* context, int32_t seconds);
void libledger_unforce_upload(libledger_context* context);
void libledger_run_writer(libledger_context* context);
void libledger_run_uploader(libledger_context* context);
void libledger_stop(libledger_context* context);
// Clears the pointers, then deletes the model, the writer and the uploader.
void libledger_free(libledger_context* context);
