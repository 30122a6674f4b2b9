#include "vornic-core/batch_downloader.h"

#include <unordered_map>

#include "vornic-core/internal/transfer_engine.h"

namespace vornic::core {

namespace {

internal::EngineOptions engine_options(const BatchOptions& o) {
  internal::EngineOptions options;
  options.max_in_flight = o.max_in_flight;
  options.retry = o.retry;
  options.stop_on_first_failure = o.stop_on_first_failure;
  options.on_progress = o.on_progress;
  options.on_retry = o.on_retry;
  return options;
}

// An item with the engine's view of it.
struct LiveItem {
  explicit LiveItem(BatchItem made) : item(std::move(made)) {
    for (auto& v : item.validators) validators.push_back(v.get());
    job.request = &item.request;
    job.sink = item.sink.get();
    job.validators = validators;
    job.report = &item.report;
  }
  BatchItem item;
  std::vector<Validator*> validators;
  internal::TransferJob job;
};

// Every item made up front and kept by the caller.
class HeldItems final : public internal::JobSource {
 public:
  explicit HeldItems(std::span<BatchItem> items) : items_(items) {}
  std::size_t size() const override { return items_.size(); }
  internal::TransferJob& acquire(std::size_t index) override {
    auto& live = live_[index];
    live.validators.clear();
    for (auto& v : items_[index].validators) live.validators.push_back(v.get());
    live.job.request = &items_[index].request;
    live.job.sink = items_[index].sink.get();
    live.job.validators = live.validators;
    live.job.report = &items_[index].report;
    return live.job;
  }
  void release(std::size_t index, const Result<void>&) override { live_.erase(index); }
  std::string url(std::size_t index) const override { return items_[index].request.url; }

 private:
  struct Live {
    std::vector<Validator*> validators;
    internal::TransferJob job;
  };
  std::span<BatchItem> items_;
  std::unordered_map<std::size_t, Live> live_;
};

// Items made on demand and dropped once settled.
class MadeItems final : public internal::JobSource {
 public:
  explicit MadeItems(BatchSource& source) : source_(source) {}
  std::size_t size() const override { return source_.size(); }
  internal::TransferJob& acquire(std::size_t index) override {
    auto& live = live_[index];
    live = std::make_unique<LiveItem>(source_.make(index));
    return live->job;
  }
  void release(std::size_t index, const Result<void>& result) override {
    auto it = live_.find(index);
    source_.settled(index, it->second->item, result);
    live_.erase(it);
  }
  std::string url(std::size_t index) const override { return source_.url(index); }

 private:
  BatchSource& source_;
  std::unordered_map<std::size_t, std::unique_ptr<LiveItem>> live_;
};

}  // namespace

Result<std::vector<Result<void>>> BatchDownloader::run(std::span<BatchItem> items, std::stop_token stop) const {
  HeldItems source(items);
  return internal::run_transfers(client_, source, engine_options(options_), stop);
}

Result<std::vector<Result<void>>> BatchDownloader::run(BatchSource& source, std::stop_token stop) const {
  MadeItems made(source);
  return internal::run_transfers(client_, made, engine_options(options_), stop);
}

}  // namespace vornic::core
