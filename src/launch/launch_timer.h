/*
 * Prints one line when a launch's timer starts and one line per finished step. Each step line
 * gives the time since the previous log call and the time since construction, both measured on the
 * steady clock, so changes to the wall clock do not skew them.
 */
#pragma once
// The timing lines of one launch: "[LAUNCH TIMING] {instance} {step} step={ms}ms total={ms}ms".

#include <chrono>
#include <string>
#include <string_view>

#include "platform/log_sink.h"

namespace quenvar::launch {

class LaunchTimer {
 public:
  // A default timer has an empty sink and prints nothing, though log still moves its clock on.
  LaunchTimer() = default;
  // Prints "[LAUNCH TIMING] {label} start".
  LaunchTimer(std::string label, vornic::platform::LogSink out)
      : label_(std::move(label)), out_(std::move(out)), start_(std::chrono::steady_clock::now()), last_(start_) {
    if (out_) out_("[LAUNCH TIMING] " + label_ + " start");
  }

  void log(std::string_view step) {
    const auto now = std::chrono::steady_clock::now();
    const auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    if (out_) {
      out_("[LAUNCH TIMING] " + label_ + " " + std::string(step) + " step=" + std::to_string(ms(now - last_)) +
           "ms total=" + std::to_string(ms(now - start_)) + "ms");
    }
    // Moving last_ only after printing makes each step time the gap since the previous step; e.g.
    // steps logged at 120 ms and 300 ms print step=120 total=120, then step=180 total=300.
    last_ = now;
  }

 private:
  std::string label_;
  vornic::platform::LogSink out_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace quenvar::launch
