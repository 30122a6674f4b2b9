#include "vornic-loaders/vanilla/asset_index.h"

#include <iterator>
#include <optional>

#include "vornic-core/sha.h"
#include "vornic-core/utf8.h"

namespace vornic::loaders::vanilla {

namespace json = core::json;

namespace {

std::string object_url(std::string_view object_base, std::string_view hash) {
  std::string url;
  url.reserve(object_base.size() + hash.size() + 4);
  url.append(object_base).append("/").append(hash.substr(0, 2)).append("/").append(hash);
  return url;
}

// Reads the plain form an index document takes in practice, straight into the version model:
//   {"objects": {NAME: {"hash": 40 hex digits, "size": digits}, ...}, OTHER: true|false|null}
// Strings without escapes, each object's two fields once each, in either order. A document
// taking any other form, valid or not, is refused (nullopt) and left to the general decoder,
// which then gives the answer or the error; so what is accepted here reads exactly as there.
class PlainIndexReader {
 public:
  PlainIndexReader(std::string_view text, std::string_view object_base) : text_(text), base_(object_base) {}

  std::optional<AssetsFile> read() {
    if (!take('{')) return std::nullopt;
    bool have_objects = false;
    do {
      std::string_view key;
      if (!string(key) || !take(':')) return std::nullopt;
      if (key == "objects") {
        if (have_objects || !objects()) return std::nullopt;  // a repeated record field is an error
        have_objects = true;
      } else if (!literal()) {
        return std::nullopt;
      }
    } while (take(','));
    if (!take('}') || !have_objects) return std::nullopt;
    skip_space();
    if (pos_ != text_.size()) return std::nullopt;
    return std::move(file_);
  }

 private:
  void skip_space() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\t' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  bool take(char c) {
    skip_space();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  // A string without escapes or control characters; other bytes must be well-formed UTF-8.
  bool string(std::string_view& out) {
    if (!take('"')) return false;
    const std::size_t start = pos_;
    bool non_ascii = false;
    for (; pos_ < text_.size(); ++pos_) {
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') break;
      if (c == '\\' || c < 0x20) return false;
      non_ascii |= c >= 0x80;
    }
    if (pos_ >= text_.size()) return false;
    out = text_.substr(start, pos_ - start);
    ++pos_;
    return !non_ascii || core::is_valid_utf8(out);
  }

  bool literal() {
    skip_space();
    for (std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(pos_, word.size()) == word) {
        pos_ += word.size();
        return true;
      }
    }
    return false;
  }

  // Digits only, no leading zero, within u64: what the general parser keeps as an integer.
  bool size(std::uint64_t& out) {
    skip_space();
    const std::size_t start = pos_;
    out = 0;
    for (; pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; ++pos_) {
      const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
      if (out > (UINT64_MAX - digit) / 10) return false;
      out = out * 10 + digit;
    }
    const std::size_t digits = pos_ - start;
    if (digits == 0 || (digits > 1 && text_[start] == '0')) return false;
    return pos_ == text_.size() || (text_[pos_] != '.' && text_[pos_] != 'e' && text_[pos_] != 'E');
  }

  bool objects() {
    if (!take('{')) return false;
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return true;
    }
    do {
      std::string_view name;
      if (!string(name) || !take(':') || !object(name)) return false;
    } while (take(','));
    return take('}');
  }

  bool object(std::string_view name) {
    if (!take('{')) return false;
    std::optional<std::string_view> hash;
    std::optional<std::uint64_t> bytes;
    do {
      std::string_view key;
      if (!string(key) || !take(':')) return false;
      if (key == "hash" && !hash) {
        std::string_view h;
        if (!string(h) || !core::is_hex_digest(h, 40)) return false;
        hash = h;
      } else if (key == "size" && !bytes) {
        std::uint64_t n = 0;
        if (!size(n)) return false;
        bytes = n;
      } else {
        return false;
      }
    } while (take(','));
    if (!take('}') || !hash || !bytes) return false;
    put(name, loaders::Asset{std::string(*hash), *bytes, object_url(base_, *hash)});
    return true;
  }

  // A repeated name keeps the later record, as the general decoder's map does. Names usually
  // come in order, so most go straight to the end.
  void put(std::string_view name, loaders::Asset asset) {
    auto& objects = file_.objects;
    if (objects.empty() || std::string_view(std::prev(objects.end())->first) < name) {
      objects.emplace_hint(objects.end(), std::string(name), std::move(asset));
    } else {
      objects.insert_or_assign(std::string(name), std::move(asset));
    }
  }

  std::string_view text_;
  std::string_view base_;
  std::size_t pos_ = 0;
  AssetsFile file_;
};

}  // namespace

json::DecodeResult decode_value(const json::Value& v, ObjectHash& out) {
  if (v.kind() != json::Value::Kind::String) return tl::unexpected(json::invalid_type(v, "a string"));
  if (!core::is_hex_digest(v.as_string(), 40)) {
    return tl::unexpected(json::invalid_value(v, "a SHA-1 of 40 hex digits"));
  }
  out.hex = v.as_string();
  return {};
}

void read_record(json::RecordReader& r, Asset& v) {
  r.record("Asset");
  r.required("hash", v.hash);
  r.required("size", v.size);
}

void read_record(json::RecordReader& r, VanillaAssetFile& v) {
  r.record("VanillaAssetFile");
  r.required("objects", v.objects);
}

core::Result<VanillaAssetFile> read_asset_index(std::string_view text) {
  return json::decode_text<VanillaAssetFile>(text);
}

AssetsFile to_assets_file(const VanillaAssetFile& index, std::string_view object_base) {
  AssetsFile file;
  for (const auto& [name, asset] : index.objects) {
    const std::string& hash = asset.hash.hex;
    file.objects.emplace(name, loaders::Asset{hash, asset.size, object_url(object_base, hash)});
  }
  return file;
}

core::Result<AssetsFile> read_assets_file(std::string_view text, std::string_view object_base) {
  if (auto plain = PlainIndexReader(text, object_base).read()) return std::move(*plain);
  auto index = read_asset_index(text);
  if (!index) return tl::unexpected(index.error());
  return to_assets_file(*index, object_base);
}

}  // namespace vornic::loaders::vanilla
