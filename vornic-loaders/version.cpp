/*
 * Produces the diagnostic text of a version model or of one query answer. A single writer appends
 * to one string. Its value overloads dispatch on the type, and nested records recurse through
 * field. A comma flag tracks whether the record being written already has a field. The VersionPart
 * form wraps the payload's text in the variant name that part_name takes from the variant's index.
 */
#include "vornic-loaders/version.h"

#include <fmt/format.h>

namespace vornic::loaders {
namespace {

// Builds the diagnostic form one value at a time.
class DebugWriter {
 public:
  // Moves the buffer out and leaves the writer empty, so each debug_text uses a fresh writer.
  std::string take() { return std::move(out_); }

  void text(const std::string& s) {
    out_ += '"';
    // Works byte by byte: bytes from 0x80 up are copied unchanged, so multi-byte UTF-8 passes
    // through whole.
    for (unsigned char c : s) {
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default:
          if (c < 0x20 || c == 0x7f) {
            out_ += fmt::format("\\u{{{:x}}}", c);
          } else {
            out_ += static_cast<char>(c);
          }
      }
    }
    out_ += '"';
  }
  void number(std::uint64_t n) { out_ += std::to_string(n); }

  template <class T>
  void value(const std::optional<T>& o) {
    if (!o) {
      out_ += "None";
      return;
    }
    out_ += "Some(";
    value(*o);
    out_ += ')';
  }
  template <class T>
  void value(const std::vector<T>& list) {
    out_ += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i) out_ += ", ";
      value(list[i]);
    }
    out_ += ']';
  }
  void value(const std::string& s) { text(s); }
  void value(std::uint64_t n) { number(n); }

  void value(const MainClass& m) {
    open("MainClass");
    field("main_class", m.main_class);
    close();
  }
  void value(const JavaVersion& j) {
    open("JavaVersion");
    // Passed as a 64-bit number so it goes through number() and prints as digits, for example 17.
    field("major_version", std::uint64_t{j.major_version});
    close();
  }
  void value(const Arguments& a) {
    open("Arguments");
    field("game", a.game);
    field("jvm", a.jvm);
    close();
  }
  template <class Kind>
  void value(const FileRecord<Kind>& r) {
    // The type name comes from the kind tag, so a library prints as Library { ... } and the client
    // as Client { ... }.
    open(Kind::kName);
    field("name", r.name);
    field("url", r.url);
    field("path", r.path);
    field("sha1", r.sha1);
    field("size", r.size);
    close();
  }
  void value(const AssetIndex& a) {
    open("AssetIndex");
    field("id", a.id);
    field("url", a.url);
    field("sha1", a.sha1);
    field("size", a.size);
    field("total_size", a.total_size);
    close();
  }
  void value(const Asset& a) {
    open("Asset");
    field("hash", a.hash);
    field("size", a.size);
    field("url", a.url);
    close();
  }
  void value(const AssetsFile& f) {
    open("AssetsFile");
    name("objects");
    out_ += '{';
    bool first = true;
    // std::map iterates in key order, so the objects appear sorted by name here.
    for (const auto& [key, asset] : f.objects) {
      if (!first) out_ += ", ";
      first = false;
      text(key);
      out_ += ": ";
      value(asset);
    }
    out_ += '}';
    close();
  }
  void value(const Version& v) {
    open("Version");
    field("main_class", v.main_class);
    field("java_version", v.java_version);
    field("arguments", v.arguments);
    field("libraries", v.libraries);
    field("mods", v.mods);
    field("natives", v.natives);
    field("client", v.client);
    field("assets_index", v.assets_index);
    field("assets", v.assets);
    close();
  }

 private:
  // Setting the flag keeps a comma off the first field after the brace. close clears it, so the
  // enclosing record's next field does get one.
  void open(std::string_view type) {
    out_ += type;
    out_ += " { ";
    first_field_ = true;
  }
  void name(std::string_view field) {
    if (!first_field_) out_ += ", ";
    first_field_ = false;
    out_ += field;
    out_ += ": ";
  }
  template <class T>
  void field(std::string_view field_name, const T& v) {
    name(field_name);
    value(v);
    first_field_ = false;  // a nested record resets the flag; this field is written
  }
  void close() {
    out_ += " }";
    first_field_ = false;
  }

  std::string out_;
  bool first_field_ = true;
};

}  // namespace

std::string_view part_name(const VersionPart& part) {
  static constexpr std::string_view kNames[] = {"JavaVersion", "MainClass",   "Libraries", "Mods",
                                                "Natives",     "AssetsIndex", "Assets",    "Client",
                                                "Arguments",   "Version"};
  // kNames must keep the order of VersionPart's alternatives, because index() picks the name by
  // position.
  return kNames[part.index()];
}

std::string debug_text(const Version& v) {
  DebugWriter w;
  w.value(v);
  return w.take();
}

std::string debug_text(const VersionPart& part) {
  DebugWriter w;
  std::visit([&](const auto& payload) { w.value(payload); }, part);
  // A MainClass part gives MainClass(MainClass { main_class: "a.B" }), and a library list gives
  // Libraries([...]).
  return fmt::format("{}({})", part_name(part), w.take());
}

}  // namespace vornic::loaders
