/*
 * Keeps one launcher per identifier. acquire makes a private per-user directory and tries a
 * nonblocking exclusive flock on instance.lock. The holder binds instance.sock, and a thread
 * started by listen serves it. A later start connects instead, sends its working directory and
 * arguments in a length-prefixed frame, and waits for a one-byte receipt. Both sides check through
 * SO_PEERCRED that the peer runs as the same user, and frames are bounded in size and argument
 * count. The destructor unlinks the socket and joins the thread before releasing the lock.
 */
#include "src/shell/single_instance.h"

#include "platform/paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace quenvar {
namespace {

namespace fs = std::filesystem;

// One frame may carry at most 8 MiB, and at most 4,096 arguments besides the working directory.
constexpr std::uint32_t kMaxMessageBytes = 8u << 20;
constexpr std::uint32_t kMaxArgs = 4096;
constexpr char kReceipt = 'K';

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Writes little-endian: 300 (0x12C) becomes the bytes 2C 01 00 00.
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

bool get_u32(std::string_view& in, std::uint32_t& v) {
  if (in.size() < 4) return false;
  v = 0;
  // Each byte goes through unsigned char so that values of 0x80 and above do not sign-extend into
  // the high bits.
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(in[i])} << (8 * i);
  in.remove_prefix(4);
  return true;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL makes a closed peer give EPIPE instead of raising SIGPIPE.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte send counts as failure, so the loop cannot spin forever.
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool read_all(int fd, char* out, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::recv(fd, out, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // 0 means the peer closed before size bytes arrived. A timeout from set_timeout shows up as n
    // < 0 and fails too.
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Bounds each blocking send and recv, so a stalled peer cannot hold the serving thread or a
// starting launcher indefinitely.
void set_timeout(int fd, int seconds) {
  timeval tv{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool peer_is_same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  // Only the uid is compared; a failing getsockopt also refuses the peer.
  return cred.uid == ::getuid();
}

// The lock and the socket live in a directory only this user can enter, so no other user can
// plant a socket that a start would talk to.
tl::expected<void, std::string> ensure_private_dir(const fs::path& dir) {
  // EEXIST is accepted, and the lstat check below decides whether the existing entry can be used.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return tl::unexpected(errno_text(("cannot create " + dir.string()).c_str()));
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return tl::unexpected(errno_text(dir.c_str()));
  // lstat does not follow links, so a symlink in place of the directory fails S_ISDIR. Any group
  // or other bit fails as well: 0700 passes, 0750 does not.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    return tl::unexpected(dir.string() + " is not a private directory of this user");
  }
  return {};
}

tl::expected<sockaddr_un, std::string> socket_address(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path must hold the path plus its terminating NUL, hence >=.
  if (path.native().size() >= sizeof addr.sun_path) {
    return tl::unexpected("socket path too long: " + path.string());
  }
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
  return addr;
}

// Connects to the running launcher. The lock holder may still be between taking the lock and
// listening, so refused connections are tried again for a short while.
tl::expected<int, std::string> connect_running(const sockaddr_un& addr) {
  for (int attempt = 0;; ++attempt) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return tl::unexpected(errno_text("socket"));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
    int err = errno;
    ::close(fd);
    // 200 retries at 25 ms allow about 5 seconds. ENOENT covers a socket not yet created, and any
    // other error fails at once.
    if ((err != ECONNREFUSED && err != ENOENT) || attempt >= 200) {
      errno = err;
      return tl::unexpected(errno_text("cannot reach the running launcher"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

tl::expected<void, std::string> hand_over(const sockaddr_un& addr, const SecondStartMessage& m) {
  auto fd = connect_running(addr);
  if (!fd) return tl::unexpected(fd.error());
  set_timeout(*fd, 10);
  // The server must run as this user before the command line is sent.
  bool ok = peer_is_same_user(*fd) && write_all(*fd, encode_second_start(m));
  char receipt = 0;
  // The receipt confirms the server decoded the frame. Any other byte, EOF or a timeout is a
  // failure.
  ok = ok && read_all(*fd, &receipt, 1) && receipt == kReceipt;
  ::close(*fd);
  if (!ok) return tl::unexpected(std::string("the running launcher did not take the command line"));
  return {};
}

}  // namespace

tl::expected<fs::path, std::string> single_instance_dir(const std::string& identifier) {
  auto runtime = vornic::platform::runtime_dir();
  if (!runtime) return tl::unexpected(runtime.error().message);
  return *runtime / identifier;
}

std::string encode_second_start(const SecondStartMessage& m) {
  std::string payload;
  // The count includes the working directory as the first text. For example, working_dir "/x" with
  // args {"a"} gives a payload of 4+4+2+4+1 = 15 bytes and a 19-byte frame starting 0F 00 00 00.
  put_u32(payload, static_cast<std::uint32_t>(m.args.size() + 1));
  put_u32(payload, static_cast<std::uint32_t>(m.working_dir.size()));
  payload += m.working_dir;
  for (const std::string& a : m.args) {
    put_u32(payload, static_cast<std::uint32_t>(a.size()));
    payload += a;
  }
  std::string out;
  put_u32(out, static_cast<std::uint32_t>(payload.size()));
  return out + payload;
}

tl::expected<SecondStartMessage, std::string> decode_second_start(std::string_view in) {
  std::uint32_t total = 0, count = 0;
  // total must equal exactly the bytes that follow it, so a short or padded frame fails.
  if (!get_u32(in, total) || total != in.size()) return tl::unexpected(std::string("bad length"));
  // A count of 0 is refused, which guarantees that texts[0] exists below.
  if (!get_u32(in, count) || count == 0 || count > kMaxArgs + 1) {
    return tl::unexpected(std::string("bad argument count"));
  }
  std::vector<std::string> texts;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t len = 0;
    // len is checked against what remains before substr, so a length past the end fails as
    // truncated.
    if (!get_u32(in, len) || len > in.size()) return tl::unexpected(std::string("truncated"));
    texts.emplace_back(in.substr(0, len));
    in.remove_prefix(len);
  }
  if (!in.empty()) return tl::unexpected(std::string("trailing bytes"));
  SecondStartMessage m;
  m.working_dir = std::move(texts[0]);
  m.args.assign(std::make_move_iterator(texts.begin() + 1), std::make_move_iterator(texts.end()));
  return m;
}

tl::expected<SingleInstance::Outcome, std::string> SingleInstance::acquire(
    const fs::path& dir, const SecondStartMessage& message) {
  if (auto ok = ensure_private_dir(dir); !ok) return tl::unexpected(ok.error());
  fs::path socket_path = dir / "instance.sock";
  auto addr = socket_address(socket_path);
  if (!addr) return tl::unexpected(addr.error());
  fs::path lock_path = dir / "instance.lock";
  // O_NOFOLLOW refuses a symlink in place of the lock file. The descriptor stays open for the
  // instance's lifetime, because closing it releases the flock.
  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return tl::unexpected(errno_text(lock_path.c_str()));
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(lock_fd);
    // EWOULDBLOCK alone means another launcher holds the lock; other flock errors are reported.
    if (err != EWOULDBLOCK) {
      errno = err;
      return tl::unexpected(errno_text(lock_path.c_str()));
    }
    if (auto sent = hand_over(*addr, message); !sent) return tl::unexpected(sent.error());
    // No instance and true: the command line was handed to the running launcher.
    return Outcome{nullptr, true};
  }
  // The lock is ours, so a socket file left there belongs to a launcher that has ended.
  ::unlink(socket_path.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Short-circuit: with fd < 0, bind and listen are skipped. The error text is taken from errno
  // before the closes can change it.
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 ||
      ::listen(fd, 16) != 0) {
    std::string error = errno_text(socket_path.c_str());
    if (fd >= 0) ::close(fd);
    ::close(lock_fd);
    return tl::unexpected(error);
  }
  // The instance now owns both descriptors and the socket path.
  return Outcome{std::unique_ptr<SingleInstance>(new SingleInstance(lock_fd, fd, socket_path)),
                 false};
}

SingleInstance::SingleInstance(int lock_fd, int listen_fd, fs::path socket_path)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}

SingleInstance::~SingleInstance() {
  ::unlink(socket_path_.c_str());
  ::shutdown(listen_fd_, SHUT_RDWR);  // wakes the accepting thread
  // The thread is joined before listen_fd_ is closed, so it never accepts on a closed or reused
  // descriptor.
  if (thread_.joinable()) thread_.join();
  ::close(listen_fd_);
  ::close(lock_fd_);
}

// Call this at most once: assigning to a joinable std::thread calls std::terminate. on_message
// runs on the serving thread, not the main thread.
void SingleInstance::listen(OnMessage on_message) {
  on_message_ = std::move(on_message);
  thread_ = std::thread([this] { serve(); });
}

void SingleInstance::serve() {
  for (;;) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // EINTR and ECONNABORTED retry. Any other error, including the one shutdown causes, ends the
      // loop.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // shut down
    }
    set_timeout(fd, 5);
    std::string bytes(4, '\0');
    std::uint32_t total = 0;
    std::string_view head;
    bool ok = peer_is_same_user(fd) && read_all(fd, bytes.data(), 4);
    if (ok) {
      head = bytes;
      get_u32(head, total);
      // The length is checked against the 8 MiB bound before the resize, so a bad header cannot
      // force a huge allocation.
      ok = total <= kMaxMessageBytes;
    }
    if (ok) {
      bytes.resize(4 + total);
      ok = read_all(fd, bytes.data() + 4, total);
    }
    tl::expected<SecondStartMessage, std::string> message = tl::unexpected(std::string());
    // decode_second_start gets the whole frame, length header included, which is the form it
    // checks.
    if (ok) message = decode_second_start(bytes);
    // The receipt is sent only after a successful decode and before the handler runs, so the
    // starting process is released at once. A failed write is ignored.
    if (message) write_all(fd, std::string_view(&kReceipt, 1));
    ::close(fd);
    // Messages are handled one at a time; the next accept waits until on_message_ returns.
    if (message && on_message_) on_message_(std::move(*message));
  }
}

}  // namespace quenvar
