#include "vornic-java/java_distribution.h"

#include <string>

namespace vornic::java {

std::string_view distribution_key(JavaDistribution d) {
  switch (d) {
    case JavaDistribution::Temurin: return "temurin";
    case JavaDistribution::GraalVM: return "graalvm";
    case JavaDistribution::Zulu: return "zulu";
    case JavaDistribution::Liberica: return "liberica";
  }
  return "temurin";
}

std::string_view distribution_name(JavaDistribution d) {
  switch (d) {
    case JavaDistribution::Temurin: return "Temurin";
    case JavaDistribution::GraalVM: return "GraalVM";
    case JavaDistribution::Zulu: return "Zulu";
    case JavaDistribution::Liberica: return "Liberica";
  }
  return "Temurin";
}

std::filesystem::path runtime_install_dir_name(const std::filesystem::path& runtimes_dir,
                                               JavaDistribution d, std::uint8_t major) {
  std::string name(distribution_key(d));
  name += '_';
  name += std::to_string(static_cast<unsigned>(major));
  return runtimes_dir / name;
}

}  // namespace vornic::java
