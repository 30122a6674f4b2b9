#include "src/bridge/command_args.h"

namespace quenvar {

CommandArgs CommandArgs::from_json(vornic::core::json::Value object) {
  CommandArgs a;
  a.value_ = std::move(object);
  return a;
}

CommandArgs CommandArgs::from_bytes(std::string bytes) {
  CommandArgs a;
  a.value_ = std::move(bytes);
  return a;
}

const vornic::core::json::Value* CommandArgs::find(std::string_view key) const {
  const auto* object = std::get_if<vornic::core::json::Value>(&value_);
  if (!object || object->kind() != vornic::core::json::Value::Kind::Object) return nullptr;
  return object->find(key);
}

namespace detail {

std::string argument_error(std::string_view command, std::string_view key, std::string_view error) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(error);
  return text;
}

std::string missing_key_error(std::string_view command, std::string_view key) {
  std::string error = "command ";
  error.append(command).append(" missing required key ").append(key);
  return argument_error(command, key, error);
}

std::string bytes_payload_error(std::string_view command, std::string_view key) {
  std::string error = "command ";
  error.append(command).append(" expected a value for key ").append(key).append(
      " but the IPC call used a bytes payload");
  return argument_error(command, key, error);
}

}  // namespace detail
}  // namespace quenvar
