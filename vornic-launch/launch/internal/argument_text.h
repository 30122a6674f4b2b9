#pragma once
// Texts the launch writes into arguments and log lines in more than one place, kept in one spot
// so the argument fixes and the argument builder never drift apart.

#include <string>
#include <string_view>
#include <vector>

namespace vornic::launch::internal {

// The JVM property naming the folder the game loads native libraries from.
inline constexpr std::string_view kLibraryPathPrefix = "-Djava.library.path=";

// `["a", "b"]`, each item as it is: for debug lines read by people.
std::string quoted_list(const std::vector<std::string>& items);

// `["a", "b"]` with a backslash before each '"' and '\' inside an item, so a path holding either
// still reads as one item.
std::string escaped_quoted_list(const std::vector<std::string>& items);

}  // namespace vornic::launch::internal
