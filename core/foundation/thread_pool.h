// The process-wide worker pool: plain threads sharing one queue, for blocking work (HTTP
// transfers) that must not run on the core thread.
//
// A core uses the pool as one of its users (join): the pool runs while any user remains, and
// each function belongs to a user, so that a core going away ends its own work and leaves the
// pool to the core that replaced it (leave). A function belongs to the user whose thread posts
// it: a core thread names its user once (attach_thread), a worker posts for the user of the
// function it runs, and any other thread posts for the user that joined last. Tests that run the
// pool on its own use start and stop, and their functions belong to nobody.
#pragma once

#include <cstdint>
#include <functional>

namespace libkestrun::thread_pool {

// Clears the stop flag and starts `count` more workers.
void start(uint64_t count);
// Any thread. Functions run in no promised order relative to each other, each taken from the front.
// A function of a user that has left is destroyed at once and never runs.
void post(std::function<void()> fn);
// Makes every worker finish the function it runs, joins them, and destroys the functions still
// queued, here, so that none outlives the core thread it may refer to. Never call it on a worker.
void stop();

// `user` (a core, named by its core thread) becomes the pool's newest user; `count` workers start
// when none runs.
void join(const void* user, uint64_t count);
// From now on the calling thread posts for `user`. A core calls it on its core thread.
void attach_thread(const void* user);
// `user` is done: its queued functions are destroyed, those running finish (their captures
// released), and its later posts are dropped. The last user stops the pool as stop does. Never
// call it on a worker.
void leave(const void* user);

// The body of each worker thread.
void _worker();

}  // namespace libkestrun::thread_pool
