#pragma once
// The parts of the sign-in services' JSON answers that the sign-in reads. Unknown keys are
// skipped; a missing required key makes the answer unreadable.

#include <cstdint>
#include <optional>
#include <string>

#include "vornic-core/json.h"

namespace vornic::auth::internal {

namespace json = core::json;

struct DeviceCodeResponse {
  std::string device_code;  // a secret
  std::string user_code;
  std::string verification_uri;
  std::uint64_t expires_in = 0;  // read, not used: the caller's time limit decides
  std::uint64_t interval = 0;    // read, not used: the caller's interval decides
};

struct MicrosoftTokenResponse {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::uint64_t expires_in = 0;
};

struct OAuthError {
  std::string error;
  std::optional<std::string> error_description;
};

struct XboxTokenResponse {
  std::string token;
  json::Value display_claims;
};

struct MinecraftTokenResponse {
  std::string access_token;
  std::uint64_t expires_in = 0;
};

struct MinecraftProfile {
  std::string id;
  std::string name;
};

inline void read_record(json::RecordReader& r, DeviceCodeResponse& out) {
  r.record("DeviceCodeResponse");
  r.required("device_code", out.device_code);
  r.required("user_code", out.user_code);
  r.required("verification_uri", out.verification_uri);
  r.required("expires_in", out.expires_in);
  r.required("interval", out.interval);
}

inline void read_record(json::RecordReader& r, MicrosoftTokenResponse& out) {
  r.record("MicrosoftTokenResponse");
  r.required("access_token", out.access_token);
  r.optional("refresh_token", out.refresh_token);
  r.required("expires_in", out.expires_in);
}

inline void read_record(json::RecordReader& r, OAuthError& out) {
  r.record("OAuthError");
  r.required("error", out.error);
  r.optional("error_description", out.error_description);
}

inline void read_record(json::RecordReader& r, XboxTokenResponse& out) {
  r.record("XboxTokenResponse");
  r.required("Token", out.token);
  r.required("DisplayClaims", out.display_claims);
}

inline void read_record(json::RecordReader& r, MinecraftTokenResponse& out) {
  r.record("MinecraftTokenResponse");
  r.required("access_token", out.access_token);
  r.required("expires_in", out.expires_in);
}

inline void read_record(json::RecordReader& r, MinecraftProfile& out) {
  r.record("MinecraftProfile");
  r.required("id", out.id);
  r.required("name", out.name);
}

}  // namespace vornic::auth::internal
