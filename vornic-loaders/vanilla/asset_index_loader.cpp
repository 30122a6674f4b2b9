#include "vornic-loaders/vanilla/asset_index_loader.h"

#include <fmt/format.h>

#include <system_error>

#include "platform/filesystem.h"

#include "vornic-core/download.h"
#include "vornic-core/http_status.h"
#include "vornic-core/safe_path.h"
#include "vornic-core/sha.h"
#include "vornic-core/sink.h"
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
  // The declared size bounds the download and the read; it is held to a bound of its own.
  if (index.size > kAssetIndexLimit) {
    return query_fail(QueryErrorKind::Conversion,
                      fmt::format("asset index '{}' declares {} bytes, more than the {} an index may hold",
                                  index.id, index.size, kAssetIndexLimit));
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

// The file's text when it is no longer than the index declares; a longer file is not the index,
// and is not read into memory to find that out.
QueryResult<std::string> read_text(const fs::path& file, std::uint64_t declared) {
  std::error_code ec;
  if (const auto size = fs::file_size(file, ec); !ec && size > declared) {
    return query_fail(QueryErrorKind::Io,
                      fmt::format("cannot read {}: more than the {} bytes declared", file.string(), declared));
  }
  auto text = platform::read_file(file);
  if (text) return std::move(*text);
  // The index keeps its own texts, which name the file without the system's reason.
  const bool opened = !text.error().message.starts_with("cannot open");
  return query_fail(QueryErrorKind::Io, fmt::format("cannot {} {}", opened ? "read" : "open", file.string()));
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
  auto text = read_text(*file, index.size);
  if (!text || !core::digest_equals(core::sha_hex(core::DigestKind::Sha1, *text), index.sha1)) {
    fs::remove(*file, ec);
    // A fetch killed mid-download left its temporary file beside the index; those of dead
    // processes go before this one writes its own.
    core::remove_stale_temp_files(file->parent_path());
    auto client = http_client_of(env);
    if (!client) return tl::unexpected(client.error());
    if (auto fetched = fetch_index(**client, index, *file, stop); !fetched)
      return tl::unexpected(fetched.error());
    text = read_text(*file, index.size);
    if (!text) return tl::unexpected(text.error());
  }

  auto assets = read_assets_file(*text, env.asset_objects);
  if (!assets) return query_fail(QueryErrorKind::JsonParse, assets.error().message);
  return std::move(*assets);
}

}  // namespace vornic::loaders::vanilla
