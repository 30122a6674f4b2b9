#pragma once
// One job on an easy handle: its options, the header and body callbacks that check the status
// before the sink sees a byte, and the verdict once the transfer library is done with it.

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vornic-core/internal/transfer_engine.h"

namespace vornic::core::internal {

class TransferSlot {
 public:
  enum class Outcome { Done, Failed, FollowRedirect };

  TransferSlot(const HttpClient& client, TransferJob& job, std::size_t index, const EngineOptions& options);
  ~TransferSlot();
  TransferSlot(const TransferSlot&) = delete;
  TransferSlot& operator=(const TransferSlot&) = delete;

  // Prepares the handle for a new attempt (or the next redirect hop with `same_attempt`).
  // Fails when the policy refuses the address.
  Result<void> prepare(bool same_attempt);
  // Reads the verdict after the transfer library reported the handle done.
  Outcome finish(CURLcode code);
  // A file body that has made no progress (no header line, no body byte) for the client's
  // stall time-out; documents are held to their whole-request time-out instead.
  bool is_stalled(std::chrono::steady_clock::time_point now) const;
  Outcome stalled();
  // A file body whose request went out at least one minimum-speed window ago. From then on it
  // fails (too_slow) while its client's transfers together stay below the floor; before, the
  // link's quiet time is not its own.
  bool is_held_to_floor(std::chrono::steady_clock::time_point now) const;
  Outcome too_slow();
  // Ends the attempt as failed (stop request, abandoned batch) and aborts the sink.
  void cancel(Error error);

  CURL* easy() const { return easy_; }
  std::size_t index() const { return index_; }
  std::uint32_t attempt() const { return attempt_; }
  const Error& error() const { return *error_; }

  bool waiting_retry = false;
  std::chrono::steady_clock::time_point retry_at;

 private:
  enum class Phase { Headers, Body, Redirect, Ignore };

  static std::size_t on_header(char* data, std::size_t size, std::size_t n, void* self);
  static std::size_t on_write(char* data, std::size_t size, std::size_t n, void* self);
  static int on_request(void* self, char* conn_primary_ip, char* conn_local_ip, int conn_primary_port,
                        int conn_local_port);
  bool headers_done();
  bool accept_chunk(const char* data, std::size_t size);
  Result<void> complete();
  Error network_error(std::string_view detail) const;
  Outcome fail_with(Error error);
  void configure();

  const HttpClient& client_;
  TransferJob& job_;
  std::size_t index_;
  const EngineOptions& options_;
  CURL* easy_ = nullptr;
  curl_slist* headers_ = nullptr;
  char errbuf_[CURL_ERROR_SIZE] = {};
  std::string url_;  // the current hop
  long hops_ = 0;
  std::uint32_t attempt_ = 0;
  std::chrono::steady_clock::time_point last_progress_;
  // When the request of the current hop went out; unset while it connects.
  std::optional<std::chrono::steady_clock::time_point> request_sent_;

  // State of the response being read.
  Phase phase_ = Phase::Headers;
  long status_ = 0;
  bool has_location_ = false;
  std::string location_;
  bool is_encoded_ = false;
  std::optional<std::uint64_t> content_length_;
  std::vector<HttpHeader> response_headers_;
  bool sink_open_ = false;
  std::optional<Error> error_;  // set by a callback that stopped the transfer, or the verdict
};

}  // namespace vornic::core::internal
