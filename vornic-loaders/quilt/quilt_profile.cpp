/*
 * Reads a Quilt profile by decoding the whole text into QuiltMetaData, whose record reader pulls
 * the nested Game arguments and each QuiltLibrary through their own read_record overloads; all
 * eight top-level keys are required.
 */
#include "vornic-loaders/quilt/quilt_profile.h"

namespace vornic::loaders::quilt {

namespace json = core::json;

void read_record(json::RecordReader& r, Game& v) {
  r.record("Game");
  r.required("game", v.game);
}

void read_record(json::RecordReader& r, QuiltLibrary& v) {
  r.record("QuiltLibrary");
  r.required("name", v.name);
  r.required("url", v.url);
}

void read_record(json::RecordReader& r, QuiltMetaData& v) {
  r.record("QuiltMetaData");
  r.required("id", v.id);
  r.required("inheritsFrom", v.inherits_from);
  r.required("type", v.type);
  r.required("mainClass", v.main_class);
  r.required("arguments", v.arguments);
  r.required("libraries", v.libraries);
  r.required("releaseTime", v.release_time);
  r.required("time", v.time);
}

core::Result<QuiltMetaData> read_quilt_profile(std::string_view text) {
  return json::decode_text<QuiltMetaData>(text);
}

}  // namespace vornic::loaders::quilt
