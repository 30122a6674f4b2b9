#pragma once
// Running the parts of one loader query side by side on threads, with one stop for all of them.

#include <cstddef>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "vornic-loaders/query_error.h"

namespace vornic::loaders::internal {

// Runs `a` on a thread of its own while `b` runs on this one; each is called with a stop token.
// When one fails, the other is asked to stop, and the first failure is the result. A stop
// request on `stop` reaches both.
template <class A, class B>
auto run_both(A&& a, B&& b, std::stop_token stop)
    -> QueryResult<std::pair<typename decltype(a(std::stop_token{}))::value_type,
                             typename decltype(b(std::stop_token{}))::value_type>> {
  std::stop_source inner;
  std::stop_callback forward(stop, [&inner] { inner.request_stop(); });
  std::mutex m;
  std::optional<QueryError> first_error;
  auto record = [&](const QueryError& e) {
    {
      std::lock_guard lock(m);
      if (!first_error) first_error = e;
    }
    inner.request_stop();
  };

  std::optional<decltype(a(std::stop_token{}))> ra;
  std::optional<decltype(b(std::stop_token{}))> rb;
  {
    std::jthread side([&] {
      ra.emplace(a(inner.get_token()));
      if (!*ra) record(ra->error());
    });
    rb.emplace(b(inner.get_token()));
    if (!*rb) record(rb->error());
  }
  if (first_error) return tl::unexpected(std::move(*first_error));
  return std::pair{std::move(**ra), std::move(**rb)};
}

// Calls f(i) for every i below n, each on a thread of its own, and waits for all of them.
template <class F>
void for_each_concurrently(std::size_t n, F&& f) {
  std::vector<std::jthread> threads;
  threads.reserve(n);
  for (std::size_t i = 0; i < n; ++i) threads.emplace_back([&f, i] { f(i); });
}

}  // namespace vornic::loaders::internal
