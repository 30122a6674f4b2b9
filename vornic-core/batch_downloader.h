#pragma once
// Many transfers on one multi handle (connection reuse, HTTP/2 multiplexing) with at most N in
// flight. An item holds its place from its first attempt to its result, back-off pauses included.
// Each item gets its own Result; a failure of the batch machinery itself is the outer error.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "vornic-core/download.h"
#include "vornic-core/retry_policy.h"

namespace vornic::core {

struct BatchItem {
  Request request;
  std::unique_ptr<Sink> sink;
  std::vector<std::unique_ptr<Validator>> validators;
  TransferReport report;
};

struct BatchOptions {
  std::size_t max_in_flight = 50;
  // Every failure but a policy refusal or a stop is tried again, up to max_attempts in all.
  RetryPolicy retry;
  // The first item that fails for good stops the others (their sinks are aborted and their
  // results are Cancelled); the call then returns.
  bool stop_on_first_failure = false;
  // Called on the batch's thread after every chunk an item's sink took.
  std::function<void(std::size_t item, std::uint64_t bytes)> on_progress;
  // Called when an item failed an attempt and will be tried again after `pause`.
  std::function<void(std::size_t item, std::uint32_t attempt, std::chrono::milliseconds pause,
                     const Error& error)>
      on_retry;
};

// Hands a batch its items one at a time, for lists too long to hold every request, sink and
// validator at once: an item is made when its turn comes and dropped once its result is known.
class BatchSource {
 public:
  virtual ~BatchSource() = default;
  virtual std::size_t size() const = 0;
  virtual BatchItem make(std::size_t index) = 0;
  // The address of item `index` without making it (named in the result of an item never started).
  virtual std::string url(std::size_t index) const = 0;
  // Sees item `index` after its sink was committed or aborted, just before it is dropped.
  virtual void settled(std::size_t /*index*/, BatchItem& /*item*/, const Result<void>& /*result*/) {}
};

class BatchDownloader {
 public:
  BatchDownloader(const HttpClient& client, BatchOptions options)
      : client_(client), options_(std::move(options)) {}

  // Items start in order as places free up. A stop request aborts every running item promptly;
  // items not finished then are Cancelled.
  Result<std::vector<Result<void>>> run(std::span<BatchItem> items, std::stop_token stop = {}) const;
  // The same, holding only the items in flight (and those waiting to be tried again).
  Result<std::vector<Result<void>>> run(BatchSource& source, std::stop_token stop = {}) const;

 private:
  const HttpClient& client_;
  BatchOptions options_;
};

}  // namespace vornic::core
