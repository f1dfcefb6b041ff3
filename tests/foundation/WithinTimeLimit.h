// Test helper: runs a conversion on a thread of its own and waits for it a generous time, so that
// a reader that waits on a named pipe (or reads a device for ever) fails its test instead of
// holding the whole suite. A guard against a hang, not a measure of speed.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Runs `run` and waits up to `limit` for it to return: true when it did. When it does not, the test
// fails, and a writer comes and goes on each of `pipes` to free a reader held on one; a run that is
// still held after that ends the test program (its thread cannot be stopped).
inline bool ReturnsWithin(const std::function<void()>& run, const std::vector<std::string>& pipes = {},
                          std::chrono::seconds limit = std::chrono::seconds(60)) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([run, done] {
    run();
    done->set_value();
  }).detach();
  if (finished.wait_for(limit) == std::future_status::ready) return true;
  ADD_FAILURE() << "the run did not return within " << limit.count() << " s";
  for (const std::string& pipe : pipes) {
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  if (finished.wait_for(limit) != std::future_status::ready) {
    std::fprintf(stderr, "a run held on its input did not return: the tests end here\n");
    std::_Exit(1);
  }
  return false;
}
