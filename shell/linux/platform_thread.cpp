/*
 * Runs `work` on a new pthread that has the requested stack size and the given name, and waits for
 * it to finish, so the caller gets a larger or smaller stack without losing its synchronous flow.
 * Errors from setting up or starting the thread come back as an Error.
 */
#include "shell/core/platform_thread.h"

#include <pthread.h>

#include <cstring>
#include <string>

namespace ov {

namespace {

struct ThreadStart {
  const std::function<void()>* work;
  std::string name;
};

void* thread_main(void* data) {
  auto& start = *static_cast<ThreadStart*>(data);
  pthread_setname_np(pthread_self(), start.name.c_str());
  (*start.work)();
  return nullptr;
}

}  // namespace

Expected<std::monostate> run_on_thread_with_stack(std::size_t stack_bytes, ThreadName name,
                                                  const std::function<void()>& work) {
  // The kernel keeps at most 15 bytes of a thread's name.
  ThreadStart start{&work, std::string(name.short_name.substr(0, 15))};
  pthread_attr_t attributes;
  int failure = pthread_attr_init(&attributes);
  if (failure != 0) return Error{std::strerror(failure)};
  failure = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  if (failure == 0) failure = pthread_create(&thread, &attributes, thread_main, &start);
  pthread_attr_destroy(&attributes);
  if (failure != 0) return Error{std::strerror(failure)};
  // The new thread reads `start` and `work` through pointers into this frame. Joining here keeps
  // both alive until the thread has returned.
  pthread_join(thread, nullptr);
  return std::monostate{};
}

}  // namespace ov
