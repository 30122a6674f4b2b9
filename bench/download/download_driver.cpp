// Fetches every file of a list with the installer's downloader (SHA-1 and size checked) and
// prints the seconds it took. List lines: URL, destination, SHA-1, size, separated by tabs.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vornic-core/http_client.h"
#include "vornic-launch/downloader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s LIST\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1]);
  std::vector<vornic::launch::DownloadTask> tasks;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string url, dest, sha1, size;
    if (!std::getline(fields, url, '\t') || !std::getline(fields, dest, '\t') || !std::getline(fields, sha1, '\t') ||
        !std::getline(fields, size, '\t')) {
      continue;
    }
    tasks.push_back({url, dest, sha1, std::stoull(size)});
  }
  const vornic::core::HttpClient client{vornic::core::shared_http_client_settings()};
  vornic::launch::DownloadOptions options;
  options.client = &client;
  auto start = std::chrono::steady_clock::now();
  auto r = vornic::launch::download_files_concurrently(tasks, options);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().text().c_str());
    return 1;
  }
  std::printf("%zu files in %.3f s\n", tasks.size(), took.count());
  return 0;
}
