#pragma once
// run_blocking: runs blocking work (archive extraction, the update merge, file dialogs) on a thread
// of its own and lets the calling command wait for it.

#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

namespace quenvar {

// What the calling command gets back: the closure's result, or the text of the task failure
// (the closure threw, or no thread could be started). Callers put their own prefix before the
// text ("等待解压任务失败: {e}").
template <class T>
using BlockingResult = tl::expected<T, std::string>;

template <class F>
auto run_blocking(F&& work) -> BlockingResult<std::invoke_result_t<std::decay_t<F>&>> {
  using T = std::invoke_result_t<std::decay_t<F>&>;
  BlockingResult<T> result = tl::unexpected(std::string("the blocking task did not run"));
  try {
    std::thread worker([&result, fn = std::forward<F>(work)]() mutable {
      try {
        if constexpr (std::is_void_v<T>) {
          fn();
          result = BlockingResult<T>();
        } else {
          result = fn();
        }
      } catch (const std::exception& e) {
        result = tl::unexpected(std::string("task panicked: ") + e.what());
      } catch (...) {
        result = tl::unexpected(std::string("task panicked"));
      }
    });
    worker.join();
  } catch (const std::system_error& e) {
    result = tl::unexpected(std::string("task could not be started: ") + e.what());
  }
  return result;
}

}  // namespace quenvar
