#pragma once
// Text helpers. Trimming comes in two forms: ASCII blanks for protocol text and files the launcher writes itself,
// Unicode white space for text that people type or servers send (which may carry no-break or
// ideographic spaces).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-core/lifetime.h"

namespace vornic::core {

// True for the ASCII blanks " \t\r\n\v\f", whatever the locale.
bool is_ascii_blank(char c);

// `text` without the ASCII blanks at either end.
std::string_view trim_ascii(std::string_view text VORNIC_LIFETIMEBOUND);
// The same as an owned string, for callers that keep the result.
std::string trimmed_ascii(std::string_view text);

// `text` without Unicode White_Space characters (UTF-8) at either end; a byte that does not
// start a well-formed character is never white space.
std::string_view trim_unicode(std::string_view text VORNIC_LIFETIMEBOUND);

// The lines of `text`, split at "\n" with a "\r" before it dropped; no empty last line for a
// text that ends in a line break.
std::vector<std::string_view> split_lines(std::string_view text);

// The pieces of `text` between each `separator`, empty ones kept: one piece more than there are
// separators, so "" is one empty piece and "a::b" is "a", "", "b".
std::vector<std::string_view> split(std::string_view text, char separator);

// How much of a server's answer an error text or log line quotes: enough to read the reason,
// never a whole document.
inline constexpr std::size_t kQuotedBodyLimit = 1024;

// The first `max_bytes` bytes of `text` at most, cut before a UTF-8 continuation byte so no
// character is split.
std::string_view leading_text(std::string_view text, std::size_t max_bytes = kQuotedBodyLimit);

// `text` with the ASCII letters A-Z made lower case; every other byte kept.
std::string ascii_lower(std::string_view text);

// Equal but for the case of ASCII letters (header names, charsets), whatever the locale.
bool ascii_iequals(std::string_view a, std::string_view b);

// The items of `text` between runs of Unicode White_Space (UTF-8); no empty items. A byte that
// does not start a well-formed character is never white space.
std::vector<std::string_view> split_unicode_white_space(std::string_view text VORNIC_LIFETIMEBOUND);

}  // namespace vornic::core
