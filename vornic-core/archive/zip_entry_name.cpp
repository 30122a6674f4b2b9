#include "vornic-core/archive/zip_entry_name.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "vornic-core/utf8.h"


namespace vornic::core {
namespace {

std::optional<std::string> decode_utf16(std::string_view bytes, bool little_endian) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  char32_t lead = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    const char32_t unit = little_endian ? (b0 | (b1 << 8)) : ((b0 << 8) | b1);
    if (lead != 0) {
      if (unit < 0xDC00 || unit > 0xDFFF) return std::nullopt;
      append_utf8(out, 0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00));
      lead = 0;
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return std::nullopt;
    } else {
      append_utf8(out, unit);
    }
  }
  if (lead != 0) return std::nullopt;
  return out;
}

// GBK decoding is the GB18030 decoder, which also reads a lone 0x80 as the euro sign; iconv knows
// the rest of the table.
// One converter per thread: opening one costs more than decoding a name, and a converter is not
// safe to share between threads.
struct Gb18030Converter {
  iconv_t cd = iconv_open("UTF-8", "GB18030");
  ~Gb18030Converter() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
};

std::optional<std::string> decode_gbk(std::string_view bytes) {
  thread_local Gb18030Converter converter;
  iconv_t cd = converter.cd;
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  std::array<char, 1024> buffer;
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  while (in_left > 0) {
    char* dst = buffer.data();
    std::size_t dst_left = buffer.size();
    const std::size_t done = iconv(cd, &in, &in_left, &dst, &dst_left);
    out.append(buffer.data(), buffer.size() - dst_left);
    if (done != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    if (errno == EILSEQ && static_cast<unsigned char>(*in) == 0x80) {
      append_utf8(out, 0x20AC);
      ++in;
      --in_left;
      continue;
    }
    return std::nullopt;  // EILSEQ or an incomplete sequence at the end
  }
  return out;
}

// The Encoding Standard's windows-1252 index for 0x80-0x9F; every other byte is its own code point.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::string decode_windows_1252(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    append_utf8(out, (b >= 0x80 && b <= 0x9F) ? kWindows1252High[b - 0x80] : b);
  }
  return out;
}

// A byte-order mark overrides the asked-for encoding: the decoding it selects, without the mark,
// or an empty optional inside when that decoding meets a malformed sequence.
std::optional<std::optional<std::string>> decode_by_bom(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bool had_error = false;
    std::string text = decode_utf8_lossy(bytes.substr(3), had_error);
    return had_error ? std::optional<std::string>() : std::optional<std::string>(std::move(text));
  }
  if (bytes.starts_with("\xFF\xFE")) return decode_utf16(bytes.substr(2), true);
  if (bytes.starts_with("\xFE\xFF")) return decode_utf16(bytes.substr(2), false);
  return std::nullopt;
}

}  // namespace

std::string decode_zip_entry_name(std::string_view raw) {
  bool had_error = false;
  std::string as_utf8 = decode_utf8_lossy(raw, had_error);
  if (!had_error) return as_utf8;
  // With a mark, GBK and windows-1252 both decode as the mark says, so one attempt stands for both.
  if (auto by_bom = decode_by_bom(raw)) {
    return by_bom->has_value() ? std::move(**by_bom) : as_utf8;
  }
  if (auto gbk = decode_gbk(raw)) return *gbk;
  return decode_windows_1252(raw);
}

}  // namespace vornic::core
