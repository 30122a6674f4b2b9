#pragma once
// The Java distributions a runtime can be downloaded from, and where each install lives.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace vornic::java {

// Values are fixed: 0 Temurin (the one the launcher asks for), 1 GraalVM, 2 Zulu, 3 Liberica.
enum class JavaDistribution : std::uint8_t { Temurin = 0, GraalVM = 1, Zulu = 2, Liberica = 3 };

// Name in error texts: "Temurin", "GraalVM", "Zulu", "Liberica".
std::string_view distribution_name(JavaDistribution d);

// runtimes_dir / "{key}_{major}" (temurin_21), the major without leading zeros.
std::filesystem::path runtime_install_dir_name(const std::filesystem::path& runtimes_dir,
                                               JavaDistribution d, std::uint8_t major);

}  // namespace vornic::java
