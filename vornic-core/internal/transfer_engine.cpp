/*
 * Runs a set of transfer jobs through one libcurl multi handle, with at most max_in_flight in
 * flight, and records one result per job index. Each job gets a TransferSlot whose handle is
 * attached while it transfers and detached when it finishes, stalls, falls below the link floor or
 * waits for a retry. A slot stays in active_ until its result is settled. Redirects re-prepare the
 * same slot, and retryable failures wait out a backoff while still in active_. A job is released
 * to its source only after its slot is destroyed and its result stored.
 */
#include "vornic-core/internal/transfer_engine.h"

#include <curl/curl.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "vornic-core/internal/link_meter.h"
#include "vornic-core/internal/transfer_slot.h"

namespace vornic::core::internal {

namespace {

using Clock = std::chrono::steady_clock;
// Longest wait in curl_multi_poll, so retries and time limits are checked at least once a second.
constexpr std::chrono::milliseconds kMaxPoll{1000};

struct MultiHandle {
  CURLM* multi = curl_multi_init();
  ~MultiHandle() {
    if (multi != nullptr) curl_multi_cleanup(multi);
  }
};

class Engine {
 public:
  Engine(const HttpClient& client, JobSource& source, const EngineOptions& options)
      : client_(client), source_(source), options_(options) {
    // One entry per job; an entry still empty when the loop ends is reported as cancelled.
    results_.resize(source.size());
  }
  // A loop that ended early still detaches its handles before they are freed.
  ~Engine() {
    for (auto& slot : active_) {
      // Slots waiting for a retry were already detached when their attempt ended.
      if (!slot->waiting_retry) remove(*slot);
    }
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Result<std::vector<Result<void>>> run(std::stop_token stop);

 private:
  void start_next();
  void add(TransferSlot& slot);
  void remove(TransferSlot& slot);
  void settle(TransferSlot& slot, Result<void> result);
  void retire(std::size_t position);
  void release(std::unique_ptr<TransferSlot> slot);
  void on_done(TransferSlot& slot, CURLcode code);
  void handle(TransferSlot& slot, TransferSlot::Outcome outcome);
  void check_progress();
  bool is_link_below_floor(Clock::time_point now) const;
  void restart_due_retries();
  void abandon_all(const char* why);
  std::chrono::milliseconds poll_timeout() const;

  const HttpClient& client_;
  JobSource& source_;
  const EngineOptions& options_;
  MultiHandle multi_;
  std::vector<std::optional<Result<void>>> results_;
  std::vector<std::unique_ptr<TransferSlot>> active_;
  std::size_t next_ = 0;
  bool halted_ = false;
};

Result<std::vector<Result<void>>> Engine::run(std::stop_token stop) {
  if (multi_.multi == nullptr) return fail(ErrorKind::Network, "cannot create a transfer handle");
  // Wakes the poll below at once when a stop is requested from another thread.
  std::stop_callback wake(stop, [m = multi_.multi] { curl_multi_wakeup(m); });
  // A limit of zero is raised to one so the loop can still make progress.
  std::size_t limit = std::max<std::size_t>(1, options_.max_in_flight);
  while (true) {
    if (stop.stop_requested()) {
      abandon_all(nullptr);
      break;
    }
    while (!halted_ && active_.size() < limit && next_ < results_.size()) start_next();
    restart_due_retries();
    // Ends once nothing is in flight or waiting, and either no job is left or a failure has halted
    // new starts.
    if (active_.empty() && (halted_ || next_ >= results_.size())) break;
    int running = 0;
    if (CURLMcode mc = curl_multi_perform(multi_.multi, &running); mc != CURLM_OK) {
      return fail(ErrorKind::Network, fmt::format("transfer loop failed: {}", curl_multi_strerror(mc)));
    }
    int queued = 0;
    bool finished_any = false;
    while (CURLMsg* msg = curl_multi_info_read(multi_.multi, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      TransferSlot* slot = nullptr;
      // The handle's private data is taken as its TransferSlot.
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &slot);
      CURLcode code = msg->data.result;
      on_done(*slot, code);
      finished_any = true;
    }
    check_progress();
    // Only settle sets the halt, and only with stop_on_first_failure; the jobs still active are
    // cancelled with this reason.
    if (halted_) {
      abandon_all("an earlier download failed");
      break;
    }
    // Finished items free places (and may end the run): fill them before waiting.
    if (finished_any || stop.stop_requested()) continue;
    auto timeout = poll_timeout();
    if (CURLMcode mc = curl_multi_poll(multi_.multi, nullptr, 0, static_cast<int>(timeout.count()), nullptr);
        mc != CURLM_OK) {
      return fail(ErrorKind::Network, fmt::format("transfer loop failed: {}", curl_multi_strerror(mc)));
    }
  }
  std::vector<Result<void>> out;
  out.reserve(results_.size());
  for (std::size_t i = 0; i < results_.size(); ++i) {
    if (results_[i]) {
      out.push_back(std::move(*results_[i]));
    } else {
      out.push_back(fail(ErrorKind::Cancelled, fmt::format("download of {} cancelled", source_.url(i))));
    }
  }
  return out;
}

void Engine::start_next() {
  std::size_t index = next_++;
  // Indices are handed out in order, so jobs start in index order.
  auto slot = std::make_unique<TransferSlot>(client_, source_.acquire(index), index, options_);
  // A slot that cannot be prepared is settled and released without ever being attached.
  if (auto r = slot->prepare(false); !r) {
    settle(*slot, tl::unexpected(r.error()));
    release(std::move(slot));
    return;
  }
  add(*slot);
  active_.push_back(std::move(slot));
}

void Engine::add(TransferSlot& slot) { curl_multi_add_handle(multi_.multi, slot.easy()); }

void Engine::remove(TransferSlot& slot) { curl_multi_remove_handle(multi_.multi, slot.easy()); }

void Engine::settle(TransferSlot& slot, Result<void> result) {
  // Only failures halt, and only when the options ask for it.
  if (!result && options_.stop_on_first_failure) halted_ = true;
  results_[slot.index()] = std::move(result);
}

// Ends a settled slot that is in active_.
void Engine::retire(std::size_t position) {
  std::unique_ptr<TransferSlot> slot = std::move(active_[position]);
  // Erasing shifts later slots down by one, so a caller iterating by position must not advance
  // past it.
  active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(position));
  release(std::move(slot));
}

// The slot goes first: it may still touch its job's sink while it is destroyed.
void Engine::release(std::unique_ptr<TransferSlot> slot) {
  const std::size_t index = slot->index();
  slot.reset();
  // Reads the stored result: every path into release stores the index's result first.
  source_.release(index, *results_[index]);
}

void Engine::on_done(TransferSlot& slot, CURLcode code) {
  // Detached first, so a redirect or retry can attach it again.
  remove(slot);
  handle(slot, slot.finish(code));
}

// Ends the file bodies that stalled, and those held to the floor while their client's link as a
// whole moves less than it.
void Engine::check_progress() {
  auto now = Clock::now();
  std::vector<TransferSlot*> stalled;
  std::vector<TransferSlot*> too_slow;
  std::optional<bool> link_below_floor;  // asked once, and only when a slot is held to the floor
  // Slots are collected first and handled after the scan, because handle may erase them from
  // active_.
  for (const auto& slot : active_) {
    if (slot->waiting_retry) continue;
    // A stalled slot is ended as stalled even when the link is also below the floor.
    if (slot->is_stalled(now)) {
      stalled.push_back(slot.get());
    } else if (slot->is_held_to_floor(now)) {
      if (!link_below_floor) link_below_floor = is_link_below_floor(now);
      if (*link_below_floor) too_slow.push_back(slot.get());
    }
  }
  for (TransferSlot* slot : stalled) {
    remove(*slot);
    handle(*slot, slot->stalled());
  }
  for (TransferSlot* slot : too_slow) {
    remove(*slot);
    handle(*slot, slot->too_slow());
  }
}

bool Engine::is_link_below_floor(Clock::time_point now) const {
  const HttpClientSettings& s = client_.settings();
  // Example: with a 60 s window and a floor of 1024 B/s, 61439 bytes moved gives 1023 and fails,
  // while 61440 gives 1024 and passes.
  auto window = static_cast<std::uint64_t>(s.min_speed_window.count());
  // moved / window < floor exactly when moved < floor * window, without the product's overflow.
  return client_.link_meter().moved(now) / window < s.min_speed_bytes_per_second;
}

void Engine::handle(TransferSlot& slot, TransferSlot::Outcome outcome) {
  // A redirect prepares the same slot for its next hop; if that fails, it is handled as a failed
  // attempt.
  if (outcome == TransferSlot::Outcome::FollowRedirect) {
    if (auto r = slot.prepare(true); r) {
      add(slot);
      return;
    }
    outcome = TransferSlot::Outcome::Failed;
  }
  if (outcome == TransferSlot::Outcome::Failed) {
    const Error& e = slot.error();
    // Policy refusals and cancellations are final. Other failures are retried until the attempt
    // count reaches max_attempts.
    bool retryable = e.kind != ErrorKind::Policy && e.kind != ErrorKind::Cancelled;
    if (retryable && slot.attempt() < options_.retry.max_attempts) {
      auto pause = backoff_delay(options_.retry, slot.attempt());
      if (options_.on_retry) options_.on_retry(slot.index(), slot.attempt(), pause, e);
      // The slot stays in active_, detached, until restart_due_retries attaches it again at
      // retry_at.
      slot.waiting_retry = true;
      slot.retry_at = Clock::now() + pause;
      return;
    }
    settle(slot, tl::unexpected(e));
  } else {
    settle(slot, {});
  }
  // Found by address because retire needs its position.
  auto it = std::find_if(active_.begin(), active_.end(), [&](const auto& p) { return p.get() == &slot; });
  retire(static_cast<std::size_t>(it - active_.begin()));
}

void Engine::restart_due_retries() {
  auto now = Clock::now();
  for (std::size_t i = 0; i < active_.size();) {
    TransferSlot& slot = *active_[i];
    if (!slot.waiting_retry || slot.retry_at > now) {
      ++i;
      continue;
    }
    slot.waiting_retry = false;
    // A slot that cannot be prepared again is settled with that error and retired.
    if (auto r = slot.prepare(false); !r) {
      settle(slot, tl::unexpected(r.error()));
      // The index stays put: erasing moved the next slot into position i.
      retire(i);
      continue;
    }
    add(slot);
    ++i;
  }
}

void Engine::abandon_all(const char* why) {
  for (auto& slot : active_) {
    // Slots waiting for a retry are not attached, so only the others are detached.
    if (!slot->waiting_retry) remove(*slot);
    std::string message = fmt::format("download of {} cancelled", source_.url(slot->index()));
    if (why != nullptr) message += fmt::format(": {}", why);
    slot->cancel(Error{ErrorKind::Cancelled, std::move(message)});
    // Every result is stored before any slot is released, since release reads it.
    results_[slot->index()] = tl::unexpected(slot->error());
  }
  // Emptying active_ leaves the destructor nothing to detach a second time.
  std::vector<std::unique_ptr<TransferSlot>> ended = std::move(active_);
  active_.clear();
  for (auto& slot : ended) release(std::move(slot));
}

std::chrono::milliseconds Engine::poll_timeout() const {
  auto timeout = kMaxPoll;
  // Wake often enough to notice a stall soon after it passes the limit.
  const HttpClientSettings& s = client_.settings();
  auto stall = s.stall_timeout;
  // Example: a 5 s stall limit gives 500 ms, and a 50 ms limit still gives 10 ms, the lower bound.
  if (stall.count() > 0) timeout = std::min(timeout, std::max(stall / 10, std::chrono::milliseconds(10)));
  // And to notice a link below the floor soon after the window passes.
  if (s.min_speed_bytes_per_second > 0 && s.min_speed_window.count() > 0) {
    // With the default 60 s window this is 6000 ms, so the one-second cap applies.
    auto window = std::chrono::duration_cast<std::chrono::milliseconds>(s.min_speed_window);
    timeout = std::min(timeout, std::max(window / 10, std::chrono::milliseconds(10)));
  }
  auto now = Clock::now();
  for (const auto& slot : active_) {
    if (!slot->waiting_retry) continue;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(slot->retry_at - now);
    // A retry that is already due makes the wait zero.
    timeout = std::min(timeout, std::max(left, std::chrono::milliseconds(0)));
  }
  return timeout;
}

}  // namespace

Result<std::vector<Result<void>>> run_transfers(const HttpClient& client, JobSource& source,
                                                const EngineOptions& options, std::stop_token stop) {
  // The engine lives only for this call; its destructor detaches whatever an early return left
  // attached.
  Engine engine(client, source, options);
  return engine.run(stop);
}

namespace {

// Serves caller-owned jobs by index, and releasing a job does nothing with it.
class HeldJobs final : public JobSource {
 public:
  explicit HeldJobs(std::span<TransferJob> jobs) : jobs_(jobs) {}
  std::size_t size() const override { return jobs_.size(); }
  TransferJob& acquire(std::size_t index) override { return jobs_[index]; }
  void release(std::size_t, const Result<void>&) override {}
  std::string url(std::size_t index) const override { return jobs_[index].request->url; }

 private:
  std::span<TransferJob> jobs_;
};

}  // namespace

Result<std::vector<Result<void>>> run_transfers(const HttpClient& client, std::span<TransferJob> jobs,
                                                const EngineOptions& options, std::stop_token stop) {
  HeldJobs source(jobs);
  return run_transfers(client, source, options, stop);
}

}  // namespace vornic::core::internal
