#include "vornic-java/java_distribution.h"

#include <string>

namespace vornic::java {

namespace {

struct DistributionRow {
  JavaDistribution distribution;
  std::string_view key;   // folder key
  std::string_view name;  // in error texts
};

constexpr DistributionRow kDistributions[] = {
    {JavaDistribution::Temurin, "temurin", "Temurin"},
    {JavaDistribution::GraalVM, "graalvm", "GraalVM"},
    {JavaDistribution::Zulu, "zulu", "Zulu"},
    {JavaDistribution::Liberica, "liberica", "Liberica"},
};

// The row of `d`; a value outside the enumeration reads as Temurin, the launcher's default.
const DistributionRow& row_of(JavaDistribution d) {
  for (const DistributionRow& row : kDistributions) {
    if (row.distribution == d) return row;
  }
  return kDistributions[0];
}

// Folder key: "temurin", "graalvm", "zulu", "liberica".
std::string_view distribution_key(JavaDistribution d) { return row_of(d).key; }

}  // namespace

std::string_view distribution_name(JavaDistribution d) { return row_of(d).name; }

std::filesystem::path runtime_install_dir_name(const std::filesystem::path& runtimes_dir,
                                               JavaDistribution d, std::uint8_t major) {
  std::string name(distribution_key(d));
  name += '_';
  name += std::to_string(static_cast<unsigned>(major));
  return runtimes_dir / name;
}

}  // namespace vornic::java
