#include "vornic-core/download.h"

#include "vornic-core/internal/transfer_engine.h"

namespace vornic::core {

Result<void> download(const HttpClient& client, const Request& request, Sink& sink,
                      std::span<Validator* const> validators, std::stop_token stop, TransferReport* report) {
  internal::TransferJob job;
  job.request = &request;
  job.sink = &sink;
  job.validators = validators;
  job.report = report;
  internal::EngineOptions options;
  auto results = internal::run_transfers(client, std::span(&job, 1), options, stop);
  if (!results) return tl::unexpected(results.error());
  return std::move((*results)[0]);
}

Result<void> fetch_document(const HttpClient& client, const Request& request, Sink& sink,
                            std::span<Validator* const> validators, std::stop_token stop,
                            TransferReport* report, std::vector<HttpHeader>* response_headers) {
  internal::TransferJob job;
  job.request = &request;
  job.sink = &sink;
  job.validators = validators;
  job.report = report;
  job.is_document = true;
  job.response_headers = response_headers;
  auto results = internal::run_transfers(client, std::span(&job, 1), internal::EngineOptions{}, stop);
  if (!results) return tl::unexpected(results.error());
  return std::move((*results)[0]);
}

}  // namespace vornic::core
