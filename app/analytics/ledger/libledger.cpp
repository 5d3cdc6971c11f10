/*
 * Builds the three components, parks raw pointers to them in the caller's context, and passes
 * later calls on through those pointers. The two create functions share one body, since a fixed
 * URL is just a callback that ignores its argument. The forwarding functions use the pointers
 * unchecked, so they need a context that a successful create has filled.
 */
#include "app/analytics/ledger/libledger.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

int libledger_create(libledger_context* context, const char* folder, const char* url, const char* delimiter,
                     int64_t flush_interval_s, int64_t max_file_size, const libledger::LedgerSettings& settings) {
  // Copied into a string that the lambda then holds, so the caller's `url` buffer need not outlive
  // this call.
  std::string fixed = url;
  return libledger_create_with_url_callback(
      context, folder, [fixed](int64_t) { return fixed; }, delimiter, flush_interval_s, max_file_size, settings);
}

int libledger_create_with_url_callback(libledger_context* context, const char* folder,
                                       const libledger::UrlCallback& url_callback, const char* delimiter,
                                       int64_t flush_interval_s, int64_t max_file_size,
                                       const libledger::LedgerSettings& settings) {
  std::unique_ptr<libledger::LedgerModel> model;
  try {
    // The callback runs inside the try too, so a std::exception it throws also gives -1.
    model = std::make_unique<libledger::LedgerModel>(folder, url_callback(-1));
  } catch (const std::exception&) {
    return -1;
  }
  // Built before the writer, which takes it as its delegate. Until the releases below, the
  // unique_ptrs own everything, so an exception here leaves the context unchanged and leaks
  // nothing.
  auto uploader = std::make_unique<libledger::LogFileUploader>(model.get(), folder, url_callback, settings);
  auto writer = std::make_unique<libledger::LogFileWriter>(model.get(), folder, delimiter, flush_interval_s,
                                                           max_file_size, uploader.get(), settings.clock,
                                                           settings.log);
  context->model = model.release();
  context->writer = writer.release();
  context->uploader = uploader.release();
  return 0;
}

void libledger_log(libledger_context* context, std::string message) { context->writer->log(message); }

void libledger_set_reachable(libledger_context* context, bool reachable) {
  if (reachable) {
    context->uploader->set_reachable();
  } else {
    context->uploader->set_unreachable();
  }
}

void libledger_force_upload(libledger_context* context, int32_t seconds) {
  // Widened before multiplying: 5 seconds already exceeds 32 bits in nanoseconds, while the
  // largest int32_t gives about 2.1e18, which fits int64_t.
  context->writer->force_upload(static_cast<int64_t>(seconds) * 1000000000);
}

void libledger_unforce_upload(libledger_context* context) { context->writer->unforce_upload(); }

void libledger_run_writer(libledger_context* context) { context->writer->run(); }

void libledger_run_uploader(libledger_context* context) { context->uploader->run(); }

void libledger_stop(libledger_context* context) {
  // The uploader goes first because a deadline rotation can hold the writer's mutex while it waits
  // in `log_file_closed` for the start scan. Stopping the uploader ends that wait;
  // `writer->stop()` needs the same mutex and would otherwise block behind it.
  context->uploader->stop();
  context->writer->stop();
}

void libledger_free(libledger_context* context) {
  libledger::LedgerModel* model = context->model;
  libledger::LogFileWriter* writer = context->writer;
  libledger::LogFileUploader* uploader = context->uploader;
  context->model = nullptr;
  context->writer = nullptr;
  context->uploader = nullptr;
  delete model;
  delete writer;
  delete uploader;
}
