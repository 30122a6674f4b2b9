#include "tests/fakes/fake_runtime_archive.h"

#include <stdexcept>

#include <archive.h>
#include <archive_entry.h>

namespace vornic::fakes {
namespace {

la_ssize_t append(struct archive*, void* out, const void* data, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

}  // namespace

std::string make_tar_gz(const std::vector<TarEntry>& entries) {
  std::string bytes;
  struct archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  if (archive_write_open(a, &bytes, nullptr, append, nullptr) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(a));
  }
  for (const TarEntry& e : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    bool is_dir = !e.name.empty() && e.name.back() == '/';
    archive_entry_set_filetype(entry, is_dir ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, is_dir ? 0755 : e.mode);
    archive_entry_set_size(entry, is_dir ? 0 : static_cast<la_int64_t>(e.content.size()));
    archive_write_header(a, entry);
    if (!is_dir) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  return bytes;
}

std::string fake_runtime_tar_gz(const std::string& top, const FakeJava& java, const std::string& version) {
  return make_tar_gz({
      {top + "/", "", 0755},
      {top + "/bin/", "", 0755},
      {top + "/bin/java", fake_java_script(java), 0755},
      {top + "/release", "JAVA_VERSION=\"" + version + "\"\n", 0644},
      {top + "/lib/", "", 0755},
      {top + "/lib/modules", std::string(4096, 'm'), 0644},
  });
}

}  // namespace vornic::fakes
