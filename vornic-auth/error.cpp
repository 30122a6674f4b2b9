#include "vornic-auth/error.h"

namespace vornic::auth {

std::string display_text(const Error& error) {
  switch (error.kind) {
    case ErrorKind::InvalidCredentials: return "Invalid credentials";
    case ErrorKind::TwoFactorRequired: return "2FA code required";
    case ErrorKind::InvalidTwoFactorCode: return "Invalid 2FA code";
    case ErrorKind::AccountBanned: return "Account banned: " + error.message;
    case ErrorKind::EmailNotVerified: return "Email not verified";
    case ErrorKind::Network: return "Network error: " + error.message;
    case ErrorKind::InvalidResponse: return "Invalid response from server: " + error.message;
    case ErrorKind::TokenExpired: return "Token expired or invalid";
    case ErrorKind::UserCancelled: return "User cancelled authentication";
    case ErrorKind::DeviceCodeExpired: return "Device code expired";
    case ErrorKind::AuthenticationTimeout: return "Authentication timeout";
    case ErrorKind::Serialization: return "Serialization error: " + error.message;
    case ErrorKind::Io: return "IO error: " + error.message;
    case ErrorKind::Custom: return error.message;
    case ErrorKind::Stopped: return "Sign-in stopped";
  }
  return error.message;
}

}  // namespace vornic::auth
