#pragma once
// The version model: the one in-memory description of a runnable game version that every
// loader produces and the installer and the launch consume. Built from documents, never read
// from or written to JSON; once built it is only read.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vornic::loaders {

struct MainClass {
  std::string main_class;
  bool operator==(const MainClass&) const = default;
};

struct JavaVersion {
  std::uint8_t major_version = 8;
  bool operator==(const JavaVersion&) const = default;
};

struct Arguments {
  std::vector<std::string> game;  // templates; ${name} placeholders stay unresolved
  // Absent: the document gave no JVM arguments at all; present and empty is a different state.
  std::optional<std::vector<std::string>> jvm;
  bool operator==(const Arguments&) const = default;
};

// The shape shared by libraries, mods, natives JARs and the client JAR. Each kind is its own
// type so one cannot be passed where another is meant.
template <class Kind>
struct FileRecord {
  std::string name;                 // Maven coordinate, or "client"
  std::optional<std::string> url;   // absolute download address; none: not installed
  std::optional<std::string> path;  // below "libraries" (or "mods"); the client's file name
  std::optional<std::string> sha1;  // expected SHA-1; none: content not verified
  std::optional<std::uint64_t> size;
  bool operator==(const FileRecord&) const = default;
};

struct LibraryKind {
  static constexpr std::string_view kName = "Library";
};
struct ModsKind {
  static constexpr std::string_view kName = "Mods";
};
struct NativeKind {
  static constexpr std::string_view kName = "Native";
};
struct ClientKind {
  static constexpr std::string_view kName = "Client";
};

using Library = FileRecord<LibraryKind>;
using Mods = FileRecord<ModsKind>;
using Native = FileRecord<NativeKind>;
using Client = FileRecord<ClientKind>;

struct AssetIndex {
  std::string id;  // the index name, e.g. "17"
  std::string url;
  std::string sha1;
  std::uint64_t size = 0;
  std::optional<std::uint64_t> total_size;
  bool operator==(const AssetIndex&) const = default;
};

struct Asset {
  std::string hash;  // SHA-1, 40 hex digits
  std::uint64_t size = 0;
  std::optional<std::string> url;  // none: the installer skips the object
  bool operator==(const Asset&) const = default;
};

// Asset objects by name. Consumers must not rely on the iteration order.
struct AssetsFile {
  std::map<std::string, Asset> objects;
  bool operator==(const AssetsFile&) const = default;
};

struct Version {
  MainClass main_class;
  JavaVersion java_version;
  Arguments arguments;
  std::vector<Library> libraries;
  std::optional<std::vector<Mods>> mods;
  std::optional<std::vector<Native>> natives;
  std::optional<Client> client;
  std::optional<AssetIndex> assets_index;
  std::optional<AssetsFile> assets;
  bool operator==(const Version&) const = default;
};

// What a caller asks a loader for; the code is part of the query cache key.
enum class VersionQuery : std::uint8_t {
  JavaVersion = 0,
  MainClass = 1,
  Libraries = 2,
  Natives = 3,
  AssetsIndex = 4,
  Assets = 5,
  Client = 6,
  Arguments = 7,
  Complete = 8,
};

// The answer to a query: the whole Version or one piece of it (alternatives in this order).
using VersionPart = std::variant<JavaVersion, MainClass, std::vector<Library>, std::vector<Mods>,
                                 std::vector<Native>, AssetIndex, AssetsFile, Client, Arguments, Version>;

// Variant names of VersionPart: "JavaVersion", "MainClass", "Libraries", "Mods", "Natives",
// "AssetsIndex", "Assets", "Client", "Arguments", "Version".
std::string_view part_name(const VersionPart& part);

// Diagnostic text forms: the type name, then the fields in declaration order in braces
// ("MainClass { main_class: \"a.B\" }", None / Some(..), lists in [], maps in {}). The launch
// quotes them when it gets a part where it expected a whole Version.
std::string debug_text(const Version& v);
std::string debug_text(const VersionPart& part);

}  // namespace vornic::loaders
