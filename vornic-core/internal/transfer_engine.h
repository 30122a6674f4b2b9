#pragma once
// The one transfer loop behind download(), BatchDownloader and the document requests of
// HttpClient: a multi handle driving jobs with a limit in flight, retries with back-off,
// redirects checked hop by hop, and prompt cancellation. Only vornic-core includes this.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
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

Result<std::vector<Result<void>>> run_transfers(const HttpClient& client, std::span<TransferJob> jobs,
                                                const EngineOptions& options, std::stop_token stop);

}  // namespace vornic::core::internal
