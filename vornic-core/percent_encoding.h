#pragma once
// Hex digits and the percent-encodings built on them: the URL parser, the page's asset names, the
// CurseForge addresses and the sign-in forms all read and write %XX the same way.

#include <string>
#include <string_view>

namespace vornic::core {

// The value of one hex digit (either case), or -1 for any other byte.
int hex_digit_value(char c);

// Every %XX replaced with its byte; a % not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// application/x-www-form-urlencoded decoding of one name or value: "+" is a space, then as
// percent_decode.
std::string form_decode(std::string_view text);

// application/x-www-form-urlencoded encoding of one name or value: ASCII letters, digits and
// "*-._" stay, a space becomes "+", every other byte %XX in upper-case hex.
void append_form_encoded(std::string& out, std::string_view text);
std::string form_encode(std::string_view text);

}  // namespace vornic::core
