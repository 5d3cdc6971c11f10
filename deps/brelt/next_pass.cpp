#include "brelt/next_pass.h"

#include <utility>

#include "brelt/log.h"

namespace brelt {

namespace {

void free_idle(uv_handle_t* handle) { delete reinterpret_cast<uv_idle_t*>(handle); }

}  // namespace

NextPass::NextPass(uv_loop_t* loop, std::function<void()> callback)
    : loop_(loop), callback_(std::move(callback)) {}

// An idle handle runs at every pass while it is active, and keeps the loop from waiting for I/O
// meanwhile; it is closed once it has run, so it runs once.
void NextPass::schedule() {
  if (handle_ != nullptr) return;
  auto* handle = new uv_idle_t;
  if (uv_idle_init(loop_, handle) != 0) {
    delete handle;
    log_error("NextPass", "could not be initialized");
    return;
  }
  handle->data = this;
  handle_ = handle;
  if (uv_idle_start(handle, &NextPass::on_idle) != 0) {
    log_error("NextPass", "could not be started");
    cancel();
  }
}

void NextPass::cancel() {
  if (handle_ == nullptr) return;
  uv_idle_stop(handle_);
  handle_->data = nullptr;
  uv_close(reinterpret_cast<uv_handle_t*>(handle_), &free_idle);
  handle_ = nullptr;
}

void NextPass::on_idle(uv_idle_t* handle) {
  auto* self = static_cast<NextPass*>(handle->data);
  if (self == nullptr) return;
  self->cancel();
  self->callback_();
}

}  // namespace brelt
