#pragma once
// The vanilla loader: turns a version document into the version model for the machine we run
// on, and answers single queries about it.

#include <stop_token>
#include <string>
#include <vector>

#include "platform/host_platform.h"
#include "vornic-loaders/loader.h"
#include "vornic-loaders/query_error.h"
#include "vornic-loaders/vanilla/environment.h"
#include "vornic-loaders/vanilla/version_document.h"
#include "vornic-loaders/version.h"

namespace vornic::loaders::vanilla {

// 8 without "javaVersion"; a major version above 255 is a Conversion error, never cut short.
QueryResult<loaders::JavaVersion> vanilla_java_version(const VanillaMetaData& doc);

// Class-path libraries: those whose name has no ":natives-", whose downloads have no
// "classifiers" (an empty map counts as present) and do have an "artifact". Rules are not
// consulted; the launch reads the raw document for its own class path.
std::vector<loaders::Library> vanilla_libraries(const VanillaMetaData& doc);

// Natives JARs for `host`, in document order, at most one per library: new-style entries named
// "...:<natives classifier>" (rules permitting) and old-style entries with a "natives" map whose
// host entry, "${arch}" replaced, names one of the "classifiers".
std::vector<Native> vanilla_natives(const VanillaMetaData& doc, const platform::HostPlatform& host);

// Modern documents: the plain-string elements of "arguments" (conditional objects dropped);
// legacy: "minecraftArguments" split on white space with jvm absent; otherwise empty game, no jvm.
loaders::Arguments vanilla_arguments(const VanillaMetaData& doc);

// The client JAR named after the descriptor; MissingField "client" without a client download.
QueryResult<Client> vanilla_client(const VersionDescriptor& descriptor, const VanillaMetaData& doc);

loaders::AssetIndex clone_asset_index(const VanillaMetaData& doc);

// Every field of the Version except the asset objects (left absent), in the order the full
// build fills them, so the first failure reported is the same.
QueryResult<Version> build_vanilla_version_without_assets(const VersionDescriptor& descriptor,
                                                          const VanillaMetaData& doc,
                                                          const platform::HostPlatform& host);

// The complete Version: the above, then the asset index loaded (and fetched when missing or
// damaged) under the game root. Its failure discards everything built so far.
QueryResult<Version> build_vanilla_version(const VersionDescriptor& descriptor, const VanillaMetaData& doc,
                                           const VanillaEnvironment& env, std::stop_token stop);

// Answers one query kind with the matching VersionPart.
QueryResult<VersionPart> query_vanilla_version(VersionQuery kind, const VanillaMetaData& doc,
                                               const VersionDescriptor& descriptor,
                                               const VanillaEnvironment& env, std::stop_token stop);

}  // namespace vornic::loaders::vanilla
