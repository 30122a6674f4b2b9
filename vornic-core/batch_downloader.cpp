#include "vornic-core/batch_downloader.h"

#include "vornic-core/internal/transfer_engine.h"

namespace vornic::core {

Result<std::vector<Result<void>>> BatchDownloader::run(std::span<BatchItem> items, std::stop_token stop) const {
  std::vector<std::vector<Validator*>> validators(items.size());
  std::vector<internal::TransferJob> jobs(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    for (auto& v : items[i].validators) validators[i].push_back(v.get());
    jobs[i].request = &items[i].request;
    jobs[i].sink = items[i].sink.get();
    jobs[i].validators = validators[i];
    jobs[i].report = &items[i].report;
  }
  internal::EngineOptions options;
  options.max_in_flight = options_.max_in_flight;
  options.retry = options_.retry;
  options.stop_on_first_failure = options_.stop_on_first_failure;
  options.on_progress = options_.on_progress;
  options.on_retry = options_.on_retry;
  return internal::run_transfers(client_, jobs, options, stop);
}

}  // namespace vornic::core
