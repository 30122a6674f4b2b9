#pragma once
// One launcher per user: the first start listens on a Unix socket in a private per-user
// directory; a later start hands its working directory and arguments over and ends.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <tl/expected.hpp>

namespace quenvar {

struct SecondStartMessage {
  std::string working_dir;
  std::vector<std::string> args;  // the program path first
};

// The private directory of the lock and the socket: "<runtime dir>/<identifier>", the runtime
// dir being $XDG_RUNTIME_DIR or the platform's private per-user fallback.
tl::expected<std::filesystem::path, std::string> single_instance_dir(const std::string& identifier);

class SingleInstance {
 public:
  using OnMessage = std::function<void(SecondStartMessage)>;

  // What a start turned out to be.
  struct Outcome {
    std::unique_ptr<SingleInstance> primary;  // set when this process is the running launcher
    bool handed_over = false;                 // set when `message` reached the running launcher
  };

  // Creates `dir` (mode 0700) when missing and refuses one that is not a directory of this user
  // closed to others. Becomes the running launcher when no other holds the lock; otherwise sends
  // `message` to it and waits for its receipt. Fails when the directory is unfit or the running
  // launcher cannot be reached.
  static tl::expected<Outcome, std::string> acquire(const std::filesystem::path& dir,
                                                    const SecondStartMessage& message);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Starts receiving later starts on a thread of its own; `on_message` runs on that thread for
  // each message from a process of the same user.
  void listen(OnMessage on_message);

 private:
  SingleInstance(int lock_fd, int listen_fd, std::filesystem::path socket_path);
  void serve();

  int lock_fd_;
  int listen_fd_;
  std::filesystem::path socket_path_;
  OnMessage on_message_;
  std::thread thread_;
};

// The wire form of a message, exposed for tests of the reader's limits.
std::string encode_second_start(const SecondStartMessage& message);
tl::expected<SecondStartMessage, std::string> decode_second_start(std::string_view bytes);

}  // namespace quenvar
