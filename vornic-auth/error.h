#pragma once
// Errors of the sign-in layer: one kind per way a sign-in can end, each with the English text
// the launcher shows inside its own messages.

#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace vornic::auth {

enum class ErrorKind {
  InvalidCredentials,     // "Invalid credentials"
  TwoFactorRequired,      // "2FA code required"
  InvalidTwoFactorCode,   // "Invalid 2FA code"
  AccountBanned,          // "Account banned: {message}"
  EmailNotVerified,       // "Email not verified"
  Network,                // "Network error: {message}"
  InvalidResponse,        // "Invalid response from server: {message}"
  TokenExpired,           // "Token expired or invalid"
  UserCancelled,          // "User cancelled authentication" (declined on the sign-in page)
  DeviceCodeExpired,      // "Device code expired"
  AuthenticationTimeout,  // "Authentication timeout"
  Serialization,          // "Serialization error: {message}"
  Io,                     // "IO error: {message}"
  Custom,                 // "{message}"
  Stopped,                // "Sign-in stopped": the caller's stop request ended it
};

// `message` is the kind's payload; kinds without one leave it empty.
struct Error {
  ErrorKind kind = ErrorKind::Custom;
  std::string message;
};

template <class T>
using Result = tl::expected<T, Error>;

inline tl::unexpected<Error> fail(ErrorKind kind, std::string message = {}) {
  return tl::unexpected<Error>(Error{kind, std::move(message)});
}

// The text of the error as the user sees it (see the kinds above).
std::string display_text(const Error& error);

}  // namespace vornic::auth
