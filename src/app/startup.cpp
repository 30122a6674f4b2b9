#include "src/app/startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

namespace quenvar {
namespace {

struct ContextJob {
  const EmbeddedAssetTable* assets;
  std::optional<ShellContext> context;
  std::string error;
};

void* build_context(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  try {
    job->context = generate_app_context(*job->assets);
  } catch (const std::exception& e) {
    job->error = e.what();
  }
  return nullptr;
}

}  // namespace

tl::expected<ShellContext, std::string> build_context_on_thread(const EmbeddedAssetTable& assets) {
  ContextJob job{&assets, std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_context, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    return tl::unexpected("unable to create thread with 8MiB stack: " + std::string(std::strerror(rc)));
  }
  pthread_setname_np(thread, "app-context");
  pthread_join(thread, nullptr);
  if (!job.context) {
    return tl::unexpected("failed to build the generated application context: " + job.error);
  }
  return std::move(*job.context);
}

}  // namespace quenvar
