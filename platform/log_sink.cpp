#include "platform/log_sink.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include <fmt/format.h>

namespace vornic::platform {

namespace {

void write_line(int fd, std::string_view line) {
  std::string out = escape_log_line(line);
  out.push_back('\n');
  std::string_view rest(out);
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string escape_log_line(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    auto byte = static_cast<unsigned char>(line[i]);
    if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      out += fmt::format("\\x{:02x}", byte);
    } else if (byte == 0xc2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(line[i + 1]) <= 0x9f) {
      // U+0080..U+009F: some terminals read these as escape sequences (U+009B starts one).
      out += fmt::format("\\u{:04x}", static_cast<unsigned char>(line[++i]));
    } else {
      out.push_back(static_cast<char>(byte));
    }
  }
  return out;
}

LogSink stdout_log_sink() {
  return [](std::string_view line) { write_line(STDOUT_FILENO, line); };
}

LogSink stderr_log_sink() {
  return [](std::string_view line) { write_line(STDERR_FILENO, line); };
}

std::string log_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace vornic::platform
