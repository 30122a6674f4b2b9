#pragma once
// The one transfer loop behind download(), BatchDownloader and the document requests of
// HttpClient: a multi handle driving jobs with a limit in flight, retries with back-off,
// redirects checked hop by hop, and prompt cancellation. Only vornic-core includes this.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "vornic-core/download.h"
#include "vornic-core/http_client.h"
#include "vornic-core/retry_policy.h"

namespace vornic::core::internal {

struct TransferJob {
  const Request* request = nullptr;
  Sink* sink = nullptr;
  std::span<Validator* const> validators;
  TransferReport* report = nullptr;
  // Documents take any status into the sink and are held to the whole-request time-out.
  bool is_document = false;
  bool is_head = false;
  const std::string* post_body = nullptr;  // a POST with this body when set, else GET or HEAD
  std::vector<HttpHeader>* response_headers = nullptr;  // filled for documents
};

struct EngineOptions {
  std::size_t max_in_flight = 1;
  RetryPolicy retry;
  bool stop_on_first_failure = false;
  std::function<void(std::size_t, std::uint64_t)> on_progress;
  std::function<void(std::size_t, std::uint32_t, std::chrono::milliseconds, const Error&)> on_retry;
};

// Where the loop takes its jobs from. A job is asked for when its turn comes and handed back
// once its result is settled, so a long batch may make jobs on demand and free each one after.
class JobSource {
 public:
  virtual ~JobSource() = default;
  virtual std::size_t size() const = 0;
  // The job of item `index`; it stays valid until release(index) (or until the loop returns).
  virtual TransferJob& acquire(std::size_t index) = 0;
  // Item `index` has its result (its sink was committed or aborted); the loop no longer uses it.
  virtual void release(std::size_t index, const Result<void>& result) = 0;
  // The address of item `index` without making its job: named in the result of an item that never started.
  virtual std::string url(std::size_t index) const = 0;
};

Result<std::vector<Result<void>>> run_transfers(const HttpClient& client, JobSource& source,
                                                const EngineOptions& options, std::stop_token stop);
// Jobs the caller holds, all of them for the whole run.
Result<std::vector<Result<void>>> run_transfers(const HttpClient& client, std::span<TransferJob> jobs,
                                                const EngineOptions& options, std::stop_token stop);

}  // namespace vornic::core::internal
