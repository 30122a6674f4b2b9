// Strict recursive-descent JSON parser. It reads a whole document into a Value tree in one pass,
// remembering where each value ended, and reports syntax errors with the reader's fixed texts and
// the same line/column rules as the error messages our users already know from stored documents.

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-core/json.h"
#include "vornic-core/hex.h"
#include "vornic-core/utf8.h"

namespace vornic::core::json {
namespace {

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kEndOfHexEscape = "unexpected end of hex escape";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

// Nesting deeper than this is refused, which also bounds the parser's and the tree's recursion.
constexpr int kMaxDepth = 128;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One pass over one document; holds the cursor, the current line, and the first error.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Result<Value> run() {
    Value root;
    if (!parse_value(root)) return fail_here();
    skip_whitespace();
    if (pos_ < text_.size()) return peek_fail(kTrailingCharacters);
    return root;
  }

 private:
  // Errors come in two flavours: at the last character consumed, or at the next one (capped at
  // the end of the text); both are then turned into line and column by counting newlines.
  tl::unexpected<Error> fail_at(std::size_t index, std::string_view message) const {
    std::size_t line_start = 0;
    std::size_t line = 1;
    for (std::size_t i = 0; i < index; ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    return tl::unexpected(Error{ErrorKind::Json, std::string(message) + " at line " +
                                                     std::to_string(line) + " column " +
                                                     std::to_string(index - line_start)});
  }
  tl::unexpected<Error> fail_here() const { return fail_at(error_index_, error_); }
  tl::unexpected<Error> peek_fail(std::string_view message) const {
    return fail_at(std::min(text_.size(), pos_ + 1), message);
  }

  bool error(std::string_view message) {
    error_ = message;
    error_index_ = pos_;
    return false;
  }
  bool peek_error(std::string_view message) {
    error_ = message;
    error_index_ = std::min(text_.size(), pos_ + 1);
    return false;
  }

  // Position of the character just consumed; values never end on a newline, so the line
  // counted while skipping white space is the right one.
  Position here() const { return Position{line_, pos_ - line_start_}; }

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  void skip_whitespace() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        line_start_ = pos_ + 1;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        return;
      }
      ++pos_;
    }
  }

  bool parse_value(Value& out) {
    skip_whitespace();
    if (at_end()) return peek_error(kEofValue);
    switch (peek()) {
      case 'n':
        if (!parse_ident("null")) return false;
        out = Value();
        break;
      case 't':
        if (!parse_ident("true")) return false;
        out = Value::boolean(true);
        break;
      case 'f':
        if (!parse_ident("false")) return false;
        out = Value::boolean(false);
        break;
      case '"': {
        ++pos_;
        std::string s;
        if (!parse_string(s)) return false;
        out = Value::string(std::move(s));
        break;
      }
      case '[':
        if (!enter()) return false;
        if (!parse_array(out)) return false;
        ++depth_left_;
        break;
      case '{':
        if (!enter()) return false;
        if (!parse_object(out)) return false;
        ++depth_left_;
        break;
      default:
        if (peek() == '-' || is_digit(peek())) {
          if (!parse_number(out)) return false;
          break;
        }
        return peek_error(kExpectedValue);
    }
    out.set_end(here());
    return true;
  }

  bool enter() {
    if (--depth_left_ == 0) return peek_error(kRecursionLimit);
    return true;
  }

  bool parse_ident(std::string_view word) {
    ++pos_;  // the first letter was already seen
    for (std::size_t i = 1; i < word.size(); ++i) {
      if (at_end()) return error(kEofValue);
      if (text_[pos_++] != word[i]) return error(kExpectedIdent);
    }
    return true;
  }

  bool parse_array(Value& out) {
    ++pos_;
    std::vector<Value> items;
    for (bool first = true;; first = false) {
      skip_whitespace();
      if (at_end()) return peek_error(kEofList);
      char c = peek();
      if (c == ']') break;
      if (!first) {
        if (c != ',') return peek_error(kExpectedListCommaOrEnd);
        ++pos_;
        skip_whitespace();
        if (at_end()) return peek_error(kEofValue);
        if (peek() == ']') return peek_error(kTrailingComma);
      }
      items.emplace_back();
      if (!parse_value(items.back())) return false;
    }
    ++pos_;
    out = Value::array(std::move(items));
    return true;
  }

  bool parse_object(Value& out) {
    ++pos_;
    std::vector<Value::Member> members;
    for (bool first = true;; first = false) {
      skip_whitespace();
      if (at_end()) return peek_error(kEofObject);
      char c = peek();
      if (c == '}') break;
      if (!first) {
        if (c != ',') return peek_error(kExpectedObjectCommaOrEnd);
        ++pos_;
        skip_whitespace();
        if (at_end()) return peek_error(kEofValue);
        c = peek();
        if (c == '}') return peek_error(kTrailingComma);
      }
      if (c != '"') return peek_error(kKeyMustBeString);
      ++pos_;
      Value::Member& m = members.emplace_back();
      if (!parse_string(m.key)) return false;
      m.key_end = here();
      skip_whitespace();
      if (at_end()) return peek_error(kEofObject);
      if (peek() != ':') return peek_error(kExpectedColon);
      ++pos_;
      if (!parse_value(m.value)) return false;
    }
    ++pos_;
    out = Value::object(std::move(members));
    return true;
  }

  // Reads after the opening quote up to and including the closing one. Runs of plain bytes are
  // copied whole; UTF-8 is checked once per string, and only when a non-ASCII byte was seen.
  bool parse_string(std::string& out) {
    const std::size_t start = pos_;
    bool non_ascii = false;
    std::size_t run = pos_;
    for (;;) {
      while (pos_ < text_.size()) {
        auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        non_ascii |= c >= 0x80;
        ++pos_;
      }
      if (at_end()) return error(kEofString);
      char c = text_[pos_];
      out.append(text_.data() + run, pos_ - run);
      ++pos_;
      if (c == '"') break;
      if (c != '\\') return error(kControlCharacter);
      if (!parse_escape(out)) return false;
      run = pos_;
    }
    if (non_ascii && !is_valid_utf8(text_.substr(start, pos_ - 1 - start))) {
      return error(kInvalidCodePoint);
    }
    return true;
  }

  bool parse_escape(std::string& out) {
    if (at_end()) return error(kEofString);
    switch (text_[pos_++]) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': return parse_unicode_escape(out);
      default: return error(kInvalidEscape);
    }
  }

  bool parse_hex4(std::uint32_t& out) {
    if (text_.size() - pos_ < 4) {
      pos_ = text_.size();
      return error(kEofString);
    }
    out = 0;
    bool ok = true;
    for (int i = 0; i < 4; ++i) {
      int h = hex_digit_value(text_[pos_ + i]);
      ok &= h >= 0;
      out = out * 16 + static_cast<std::uint32_t>(h < 0 ? 0 : h);
    }
    pos_ += 4;
    return ok || error(kInvalidEscape);
  }

  // Characters beyond the basic plane come as a surrogate pair; a half pair is refused.
  bool parse_unicode_escape(std::string& out) {
    std::uint32_t n = 0;
    if (!parse_hex4(n)) return false;
    if (n >= 0xDC00 && n <= 0xDFFF) return error(kLoneSurrogate);
    if (n < 0xD800 || n > 0xDBFF) {
      append_utf8(out, n);
      return true;
    }
    for (char expected : {'\\', 'u'}) {
      if (at_end()) return error(kEofString);
      if (text_[pos_++] != expected) return error(kEndOfHexEscape);
    }
    std::uint32_t n2 = 0;
    if (!parse_hex4(n2)) return false;
    if (n2 < 0xDC00 || n2 > 0xDFFF) return error(kLoneSurrogate);
    append_utf8(out, (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
    return true;
  }

  bool parse_number(Value& out);
  bool parse_float(std::size_t start, Value& out);

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t line_start_ = 0;
  int depth_left_ = kMaxDepth;
  std::string_view error_;
  std::size_t error_index_ = 0;
};

// Integers that fit stay integers (u64 for non-negative, i64 for negative); a fraction, an
// exponent, "-0" or an integer beyond both ranges makes a floating-point number.
bool Parser::parse_number(Value& out) {
  const std::size_t start = pos_;
  const bool negative = peek() == '-';
  if (negative) ++pos_;
  if (at_end()) return error(kEofValue);
  char c = text_[pos_++];
  if (!is_digit(c)) return error(kInvalidNumber);
  std::uint64_t significand = static_cast<std::uint64_t>(c - '0');
  bool overflow = false;
  if (c == '0') {
    if (!at_end() && is_digit(peek())) return peek_error(kInvalidNumber);
  } else {
    while (!at_end() && is_digit(peek())) {
      auto digit = static_cast<std::uint64_t>(peek() - '0');
      if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
      significand = significand * 10 + digit;
      ++pos_;
    }
  }
  bool is_float = overflow;
  if (!at_end() && peek() == '.') {
    ++pos_;
    if (at_end()) return peek_error(kEofValue);
    if (!is_digit(peek())) return peek_error(kInvalidNumber);
    while (!at_end() && is_digit(peek())) ++pos_;
    is_float = true;
  }
  if (!at_end() && (peek() == 'e' || peek() == 'E')) {
    ++pos_;
    if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
    if (at_end()) return error(kEofValue);
    if (!is_digit(text_[pos_++])) return error(kInvalidNumber);
    while (!at_end() && is_digit(peek())) ++pos_;
    is_float = true;
  }
  if (is_float) return parse_float(start, out);
  if (!negative) {
    out = Value::unsigned_integer(significand);
  } else if (significand == 0 || significand > (std::uint64_t{1} << 63)) {
    out = Value::floating(-static_cast<double>(significand));
  } else {
    out = Value::integer(static_cast<std::int64_t>(0 - significand));
  }
  return true;
}

// Tells overflow from underflow when the conversion reports a value out of range: only the
// decimal magnitude matters (digits before the point, or zeros after it, plus the exponent).
bool overflows(std::string_view number) {
  std::size_t i = number.front() == '-' ? 1 : 0;
  long long magnitude = 0;
  std::size_t int_digits = 0;
  bool int_nonzero = false;
  while (i < number.size() && is_digit(number[i])) {
    int_nonzero |= number[i] != '0';
    ++int_digits;
    ++i;
  }
  if (int_nonzero) {
    magnitude = static_cast<long long>(int_digits);
  } else if (i < number.size() && number[i] == '.') {
    ++i;
    while (i < number.size() && number[i] == '0') {
      --magnitude;
      ++i;
    }
  }
  while (i < number.size() && number[i] != 'e' && number[i] != 'E') ++i;
  if (i < number.size()) {
    ++i;
    bool exp_negative = number[i] == '-';
    if (number[i] == '+' || number[i] == '-') ++i;
    long long exponent = 0;
    for (; i < number.size(); ++i) {
      if (exponent < 1'000'000) exponent = exponent * 10 + (number[i] - '0');
    }
    magnitude += exp_negative ? -exponent : exponent;
  }
  return magnitude > 0;
}

bool Parser::parse_float(std::size_t start, Value& out) {
  std::string_view number = text_.substr(start, pos_ - start);
  double d = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), d);
  if (ec == std::errc::result_out_of_range) {
    if (overflows(number)) return error(kNumberOutOfRange);
    d = number.front() == '-' ? -0.0 : 0.0;  // below the smallest subnormal: rounds to zero
  } else if (ec != std::errc() || end != number.data() + number.size()) {
    return error(kInvalidNumber);
  }
  out = Value::floating(d);
  return true;
}

}  // namespace

Result<Value> parse(std::string_view text) { return Parser(text).run(); }

}  // namespace vornic::core::json
