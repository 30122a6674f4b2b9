#include "vornic-loaders/vanilla/asset_index_loader.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "vornic-core/download.h"
#include "vornic-core/http_status.h"
#include "vornic-core/safe_path.h"
#include "vornic-core/sha.h"
#include "vornic-loaders/vanilla/asset_index.h"

namespace vornic::loaders::vanilla {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kVerificationFailed = "Downloaded asset index failed SHA1 verification";

QueryResult<fs::path> index_file(const VersionDescriptor& descriptor, const vanilla::AssetIndex& index) {
  auto safe = core::safe_relative_path(index.id);
  if (!safe)
    return query_fail(QueryErrorKind::Conversion,
                      fmt::format("asset index id '{}' is not a safe file name", index.id));
  if (!core::is_hex_digest(index.sha1, 40)) {
    return query_fail(QueryErrorKind::Conversion,
                      fmt::format("asset index SHA-1 '{}' is not 40 hex digits", index.sha1));
  }
  fs::path file = descriptor.game_root / "assets" / "indexes" / *safe;
  file += ".json";
  return file;
}

// Fetches the index into place; the file is replaced only once status, size and SHA-1 passed.
QueryResult<void> fetch_index(const core::HttpClient& client, const vanilla::AssetIndex& index,
                              const fs::path& file, std::stop_token stop) {
  core::FileSink sink(file);
  core::DigestValidator digest(core::DigestKind::Sha1, index.sha1);
  core::SizeValidator size(index.size);
  core::Validator* validators[] = {&size, &digest};
  core::TransferReport report;
  auto done = core::download(client, core::Request{index.url, {}}, sink, validators, stop, &report);
  if (done) return {};
  switch (done.error().kind) {
    case core::ErrorKind::HttpStatus:
      return query_fail(QueryErrorKind::Conversion, fmt::format("Failed to download asset index: HTTP {}",
                                                                core::status_text(report.status)));
    case core::ErrorKind::Checksum:
      return query_fail(QueryErrorKind::Conversion, std::string(kVerificationFailed));
    default: return tl::unexpected(query_error_of(done.error()));
  }
}

// The whole file in one buffer of its own size: an index runs to megabytes, and a stream that
// grows as it reads would copy it several times over.
QueryResult<std::string> read_text(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return query_fail(QueryErrorKind::Io, fmt::format("cannot open {}", file.string()));
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) text.resize(static_cast<std::size_t>(st.st_size));
  std::size_t have = 0;
  // Once the buffer is full, a small read shows the end (or that the file grew meanwhile)
  // without first growing the buffer.
  std::array<char, 4096> more;
  for (;;) {
    const bool full = have == text.size();
    const ssize_t n =
        full ? ::read(fd, more.data(), more.size()) : ::read(fd, text.data() + have, text.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return query_fail(QueryErrorKind::Io, fmt::format("cannot read {}", file.string()));
    }
    if (n == 0) break;
    if (full) text.append(more.data(), static_cast<std::size_t>(n));
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(have);  // shorter than it was a moment ago
  return text;
}

}  // namespace

QueryResult<AssetsFile> load_asset_index(const VersionDescriptor& descriptor, const VanillaMetaData& doc,
                                         const VanillaEnvironment& env, std::stop_token stop) {
  const vanilla::AssetIndex& index = doc.asset_index;
  auto file = index_file(descriptor, index);
  if (!file) return tl::unexpected(file.error());
  std::error_code ec;
  fs::create_directories(file->parent_path(), ec);  // a failure shows when the file is written

  // Read once: the text that passed its check is the text decoded.
  auto text = read_text(*file);
  if (!text || !core::digest_equals(core::sha_hex(core::DigestKind::Sha1, *text), index.sha1)) {
    fs::remove(*file, ec);
    auto client = http_client_of(env);
    if (!client) return tl::unexpected(client.error());
    if (auto fetched = fetch_index(**client, index, *file, stop); !fetched)
      return tl::unexpected(fetched.error());
    text = read_text(*file);
    if (!text) return tl::unexpected(text.error());
  }

  auto assets = read_assets_file(*text, env.asset_objects);
  if (!assets) return query_fail(QueryErrorKind::JsonParse, assets.error().message);
  return std::move(*assets);
}

}  // namespace vornic::loaders::vanilla
