#pragma once
// The percent-encodings: the URL parser, the page's asset names, the CurseForge addresses, the DLC
// list's address and the sign-in forms all read and write %XX the same way.

#include <string>
#include <string_view>

namespace vornic::core {

// Every %XX replaced with its byte; a % not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// application/x-www-form-urlencoded decoding of one name or value: "+" is a space, then as
// percent_decode.
std::string form_decode(std::string_view text);

// application/x-www-form-urlencoded encoding of one name or value: ASCII letters, digits and
// "*-._" stay, a space becomes "+", every other byte %XX in upper-case hex.
void append_form_encoded(std::string& out, std::string_view text);
std::string form_encode(std::string_view text);

// Appends "%" and `byte` as two upper-case hex digits.
void append_percent_escaped(std::string& out, unsigned char byte);

// Percent-encoding that leaves only the unreserved characters of a URL (ASCII letters, digits and
// "-._~"): every other byte %XX in upper-case hex, so the text stays one path segment.
std::string percent_encode_unreserved(std::string_view text);

}  // namespace vornic::core
