/*
 * Maps the Fabric profile's JSON keys onto FabricMetaData and its nested records through the core
 * JSON record reader: read_fabric_profile hands the text to decode_text, which drives the
 * read_record overload of each type, so the arguments and each library entry are read by their own
 * overloads while the profile's overload reads the top-level keys.
 */
#include "vornic-loaders/fabric/fabric_profile.h"

namespace vornic::loaders::fabric {

namespace json = core::json;

void read_record(json::RecordReader& r, FabricArguments& v) {
  r.record("FabricArguments");
  r.required("game", v.game);
  r.required("jvm", v.jvm);
}

void read_record(json::RecordReader& r, FabricLibrary& v) {
  r.record("FabricLibrary");
  r.required("name", v.name);
  r.optional("url", v.url);
  r.optional("md5", v.md5);
  r.optional("sha1", v.sha1);
  r.optional("sha256", v.sha256);
  r.optional("sha512", v.sha512);
  r.optional("size", v.size);
}

void read_record(json::RecordReader& r, FabricMetaData& v) {
  r.record("FabricMetaData");
  r.required("arguments", v.arguments);
  r.required("id", v.id);
  r.required("inheritsFrom", v.inherits_from);
  r.required("libraries", v.libraries);
  r.required("mainClass", v.main_class);
  r.required("releaseTime", v.release_time);
  r.required("time", v.time);
  r.required("type", v.type);
}

core::Result<FabricMetaData> read_fabric_profile(std::string_view text) {
  return json::decode_text<FabricMetaData>(text);
}

}  // namespace vornic::loaders::fabric
