/*
 * Checks the exact message each InstallerError kind renders. Every case builds an error from a
 * kind, a detail string and an expected/actual pair, and compares text() with the whole expected
 * message. A nested query error is handed over as its finished text, so the Query case shows the
 * launch adding only its prefix.
 */
#include "vornic-launch/installer_error.h"

#include <gtest/gtest.h>

#include "vornic-loaders/query_error.h"

namespace vornic::launch {
namespace {

// The texts that the launch puts behind its own message; nested errors keep their whole text.
TEST(InstallerError, KindsOfTheInstallerAndTheNativesStep) {
  struct Case {
    InstallerError error;
    std::string_view text;
  };
  // The query error's own text becomes the detail, so the expected message carries its wording
  // unchanged after "Query error: ".
  const loaders::QueryError missing{loaders::QueryErrorKind::VersionNotFound, "1.20.1"};
  const Case cases[] = {
      {{InstallerErrorKind::Sha1Mismatch, {}, {"aa", "bb"}},
       "SHA1 verification failed: SHA1 mismatch: expected aa, got bb"},
      {{InstallerErrorKind::Query, missing.text(), {}},
       "Query error: Version '1.20.1' not found in manifest"},
      {{InstallerErrorKind::UnsupportedLoader, "Optifine", {}}, "Loader not supported: Optifine"},
      {{InstallerErrorKind::InvalidMetadata, {}, {}}, "Invalid metadata: expected Version"},
      {{InstallerErrorKind::MissingField, "client", {}}, "Missing required field: client"},
      {{InstallerErrorKind::Zip, "bad header", {}}, "Zip error: bad header"},
      {{InstallerErrorKind::InvalidFileRecord, "path '../x' of a:b:1", {}},
       "Invalid file record: path '../x' of a:b:1"},
      {{InstallerErrorKind::Cancelled, {}, {}}, "Installation cancelled"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.text(), c.text);
}

}  // namespace
}  // namespace vornic::launch
