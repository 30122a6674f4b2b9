#include "vornic-launch/installer/installer.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include "vornic-core/sink.h"
#include "vornic-launch/installer/install_plan.h"
#include "vornic-launch/installer/natives.h"
#include "vornic-launch/installer/verifier.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;

// The downloads of one run: counts and progress shared by its batches.
class Fetcher {
 public:
  Fetcher(const InstallOptions& options, std::function<void(std::uint64_t)> progress) {
    options_.client = options.client;
    options_.config = options.config;
    options_.progress = std::move(progress);
  }

  // One batch, at most max_concurrent_downloads in flight; the first failure ends it. The plan's
  // files are handed over one by one, not copied into a second list.
  InstallResult<void> batch(const std::vector<const PlannedFile*>& files, std::stop_token stop) {
    std::vector<bool> existed;
    existed.reserve(files.size());
    for (const PlannedFile* f : files) {
      std::error_code ec;
      existed.push_back(fs::exists(f->expected.destination, ec));
    }
    const TaskAt task = [&files](std::size_t i) {
      const PlannedFile& f = *files[i];
      return DownloadTask{std::string(f.url), f.expected.destination, f.expected.sha1, f.expected.size};
    };
    auto result = download_files_concurrently(files.size(), task, options_, stop);
    std::size_t stored = files.size();
    if (!result) {
      // Only a checked, complete file is ever renamed into place, so a new one was fetched.
      stored = 0;
      for (std::size_t i = 0; i < files.size(); ++i) {
        std::error_code ec;
        if (!existed[i] && fs::exists(files[i]->expected.destination, ec)) ++stored;
      }
      if (result.error().kind != InstallerErrorKind::Cancelled && !stop.stop_requested()) ++failed_;
    }
    downloaded_ += stored;
    return result;
  }

  std::size_t downloaded() const { return downloaded_; }
  std::size_t failed() const { return failed_; }

 private:
  DownloadOptions options_;
  std::atomic<std::size_t> downloaded_{0};
  std::atomic<std::size_t> failed_{0};
};

// The files of each batch that failed their check, in plan order (pointing into the plan).
struct Downloads {
  std::vector<const PlannedFile*> libraries, mods, natives, assets;
  std::vector<const PlannedFile*> client;  // none or one

  std::size_t count() const {
    return libraries.size() + mods.size() + natives.size() + assets.size() + client.size();
  }
  std::uint64_t total_bytes() const {
    std::uint64_t total = 0;
    for (const auto* batch : {&libraries, &mods, &natives, &assets, &client}) {
      for (const PlannedFile* f : *batch) total += f->expected.size.value_or(0);
    }
    return total;
  }
};

// The folder part of a planned destination (always the game root joined with normalised parts).
std::string parent_folder(const std::string& destination) {
  const std::size_t slash = destination.rfind('/');
  if (slash == std::string::npos) return {};
  return destination.substr(0, slash == 0 ? 1 : slash);
}

// A run killed mid-download leaves its temporary files beside their targets; those of processes
// no longer running go, in every folder this install writes to.
void remove_stale_downloads(const InstallPlan& plan) {
  // Folders by text: thousands of objects share a few hundred folders, and comparing paths
  // part by part would cost more than the scan.
  std::unordered_set<std::string> folders;
  auto add = [&](const PlannedFile& f) { folders.insert(parent_folder(f.expected.destination)); };
  for (const auto* batch : {&plan.libraries, &plan.mods, &plan.natives, &plan.assets}) {
    for (const PlannedFile& f : *batch) add(f);
  }
  if (plan.client) add(*plan.client);
  for (const std::string& folder : folders) core::remove_stale_temp_files(folder);
}

// Plans the install and checks every planned file (on all cores), keeping those that must be
// downloaded. The checks of the libraries, mods, natives and client start while the asset
// objects, often thousands, are still being planned.
InstallResult<Downloads> plan_and_select(const loaders::VersionDescriptor& descriptor,
                                         const loaders::Version& version, InstallPlan& plan,
                                         std::stop_token stop, std::size_t& reused) {
  std::size_t listed = version.libraries.size() + 1 + (version.assets ? version.assets->objects.size() : 0);
  if (version.mods) listed += version.mods->size();
  if (version.natives) listed += version.natives->size();
  FileChecks checks(listed, stop);  // its threads start while the plan is made

  auto planned = plan_files(descriptor, version);
  if (!planned) return tl::unexpected(planned.error());
  plan = std::move(*planned);
  std::vector<const ExpectedFile*> files;
  for (const auto* batch : {&plan.libraries, &plan.mods, &plan.natives}) {
    for (const PlannedFile& f : *batch) files.push_back(&f.expected);
  }
  if (plan.client) files.push_back(&plan.client->expected);
  checks.add(files);

  plan_assets(descriptor, version, plan);
  std::vector<const ExpectedFile*> assets;
  assets.reserve(plan.assets.size());
  for (const PlannedFile& f : plan.assets) assets.push_back(&f.expected);
  checks.add(assets);
  std::vector<bool> needed;
  {
    // Leftover temporary files are removed while the present files are checked: the two never
    // touch the same names, and both are done before any download starts.
    std::jthread stale([&] { remove_stale_downloads(plan); });
    needed = checks.finish();
  }

  Downloads d;
  std::size_t i = 0;
  auto take = [&](const std::vector<PlannedFile>& from, std::vector<const PlannedFile*>& to) {
    for (const PlannedFile& f : from) {
      if (needed[i++]) to.push_back(&f);
    }
  };
  take(plan.libraries, d.libraries);
  take(plan.mods, d.mods);
  take(plan.natives, d.natives);
  if (plan.client && needed[i++]) d.client.push_back(&*plan.client);
  take(plan.assets, d.assets);
  reused = needed.size() - d.count();
  return d;
}

// The natives step: the folder rebuilt, missing natives JARs fetched, then every JAR unpacked.
InstallResult<void> install_natives(const std::vector<const PlannedFile*>& downloads, const InstallPlan& plan,
                                    const fs::path& game_root, std::stop_token stop, Fetcher& fetcher) {
  const fs::path natives_dir = game_root / "natives";
  rebuild_natives_dir(natives_dir);
  if (!downloads.empty()) {
    if (auto ok = fetcher.batch(downloads, stop); !ok) return ok;
  }
  std::vector<fs::path> jars;
  for (const PlannedFile& f : plan.natives) jars.push_back(f.expected.destination);
  return extract_native_jars(jars, natives_dir, kNativesExtractLimits, stop);
}

// Runs the branches of the download stage side by side; the first failure stops the others.
class DownloadStage {
 public:
  explicit DownloadStage(std::stop_token outer)
      : outer_(std::move(outer)), forward_(outer_, Forward{&stop_}) {}

  void run(std::function<InstallResult<void>(std::stop_token)> branch) {
    threads_.emplace_back([this, branch = std::move(branch)] {
      auto result = branch(stop_.get_token());
      if (result) return;
      std::lock_guard lock(mutex_);
      if (!first_error_) first_error_ = result.error();  // the others only stopped because of it
      stop_.request_stop();
    });
  }

  InstallResult<void> wait() {
    threads_.clear();  // joins
    if (outer_.stop_requested()) return installer_fail(InstallerErrorKind::Cancelled);
    if (first_error_) return tl::unexpected(*first_error_);
    return {};
  }

 private:
  struct Forward {
    std::stop_source* target;
    void operator()() const { target->request_stop(); }
  };

  std::stop_token outer_;
  std::stop_source stop_;
  std::stop_callback<Forward> forward_;
  std::mutex mutex_;
  std::optional<InstallerError> first_error_;
  std::vector<std::jthread> threads_;
};

void prepare_directories(const fs::path& root) {
  std::error_code ec;  // failures show later, when a file in them is written
  fs::create_directories(root / "libraries", ec);
  fs::create_directories(root / "natives", ec);
  fs::create_directories(root / "assets" / "objects", ec);
}

}  // namespace

InstallResult<void> install_version_files(const loaders::VersionDescriptor& descriptor,
                                          const loaders::Version& version, const InstallOptions& options,
                                          std::stop_token stop, InstallReport* report) {
  InstallReport local;
  InstallReport& counts = report ? *report : local;
  counts = {};
  auto emit = [&](InstallEvent e) {
    if (options.on_event) options.on_event(e);
  };

  prepare_directories(descriptor.game_root);
  InstallPlan plan;
  auto selected = plan_and_select(descriptor, version, plan, stop, counts.reused);
  if (!selected) return tl::unexpected(selected.error());
  if (version.mods && !version.mods->empty()) {
    std::error_code ec;
    fs::create_directories(descriptor.game_root / "mods", ec);
  }
  if (stop.stop_requested()) return installer_fail(InstallerErrorKind::Cancelled);
  Downloads downloads = std::move(*selected);

  std::function<void(std::uint64_t)> progress;
  if (options.on_event) progress = [&](std::uint64_t bytes) { emit(InstallProgress{bytes}); };
  Fetcher fetcher(options, std::move(progress));

  if (downloads.count() == 0) {
    emit(InstallUpToDate{descriptor.name});
    if (plan.natives.empty()) return {};
    auto natives = install_natives({}, plan, descriptor.game_root, stop, fetcher);
    if (!natives && stop.stop_requested()) return installer_fail(InstallerErrorKind::Cancelled);
    return natives;
  }

  const std::uint64_t total = downloads.total_bytes();
  emit(InstallStarted{descriptor.name, total});
  InstallResult<void> result;
  {
    DownloadStage stage(stop);
    auto batch = [&](const std::vector<const PlannedFile*>& files) {
      if (files.empty()) return;
      stage.run([list = &files, &fetcher](std::stop_token s) { return fetcher.batch(*list, s); });
    };
    batch(downloads.libraries);
    stage.run([&](std::stop_token s) {
      return install_natives(downloads.natives, plan, descriptor.game_root, s, fetcher);
    });
    batch(downloads.mods);
    batch(downloads.client);  // a batch of its own: it takes no place in another's limit
    batch(downloads.assets);
    result = stage.wait();
  }
  counts.downloaded = fetcher.downloaded();
  counts.failed = fetcher.failed();
  if (!result) return result;
  emit(InstallFinished{descriptor.name, total});
  return {};
}

}  // namespace vornic::launch
