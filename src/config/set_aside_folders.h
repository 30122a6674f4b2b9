#pragma once
// Deleted instances' folders on their way out. A delete moves the instance's folder aside inside
// the store (one rename, done while it holds the configuration's lock) and removes that tree only
// after letting the lock go, so other commands never wait behind the removal of a large instance.
// The place is one folder of the store whose name no group or instance folder can have (a
// sanitized folder name never begins with a dot); the folder scan and the group listing pass it
// over. A tree left there by a failed removal or a killed process goes at the next start.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <thread>

#include "platform/log_sink.h"
#include "src/bridge/text_result.h"

namespace quenvar {

class ConfigStore;

inline constexpr std::string_view kSetAsideFolder = ".quenvar-deleted";

// Whether `entry`, listed in the store, is its set-aside folder.
bool is_set_aside_folder(const std::filesystem::path& entry);

// Removes one tree of the set-aside folder; a test passes one it holds, to see what runs meanwhile.
using SetAsideRemoval =
    std::function<TextResult<void>(const std::filesystem::path& store, const std::filesystem::path& tree)>;

// The launcher's removal: the tree and everything below it, walked down from the store without
// following a link. The error is the system's words.
TextResult<void> remove_set_aside_tree(const std::filesystem::path& store, const std::filesystem::path& tree);

// Moves `dir`, strictly below `store`, into the set-aside folder under a name of its own, never
// through a link on the way (a link as `dir` itself is moved as a link). Yields the tree's new
// path; the error is the system's words, and then nothing has moved.
TextResult<std::filesystem::path> set_folder_aside(const std::filesystem::path& store, const std::filesystem::path& dir);

// Removes `tree` with `removal`. A failure is logged as "删除实例目录 {path} 失败: {e}"; the tree
// stays for the next start.
void remove_set_aside(const std::filesystem::path& store, const std::filesystem::path& tree,
                      const SetAsideRemoval& removal, const vornic::platform::LogSink& log);

// Removes set-aside trees one after the other on a thread of its own, so a command answers once
// its folder is set aside, without waiting for a large tree to go. The thread starts with the
// first tree; the remover's end waits for the trees handed over before it. A tree still waiting
// when the process ends stays for the next start.
class SetAsideRemover {
 public:
  explicit SetAsideRemover(vornic::platform::LogSink log);
  ~SetAsideRemover();
  SetAsideRemover(const SetAsideRemover&) = delete;
  SetAsideRemover& operator=(const SetAsideRemover&) = delete;

  // Hands `tree`, set aside in `store`, to the thread, which removes it with `removal` as
  // remove_set_aside does; returns at once.
  void remove_later(std::filesystem::path store, std::filesystem::path tree,
                    SetAsideRemoval removal = remove_set_aside_tree);
  // Waits until every tree handed over so far is removed or has failed.
  void wait_until_idle();

 private:
  struct Job {
    std::filesystem::path store;
    std::filesystem::path tree;
    SetAsideRemoval removal;
  };
  void run(std::stop_token stop);

  vornic::platform::LogSink log_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  std::jthread thread_;  // last: it ends before the rest goes
};

// Lists the trees left in the store's set-aside folder and hands them to the store's remover,
// returning before they are removed. For start-up, before any command can run: the trees a delete
// sets aside later are that delete's to remove, and are not listed here.
void remove_set_aside_leftovers(ConfigStore& store, const SetAsideRemoval& removal = remove_set_aside_tree);

}  // namespace quenvar
