// The per-user configuration reader over an arbitrary "config.json". The result is what a
// plain JSON reading of the file gives, or the defaults when the file is unusable in any
// way; and whatever was read is written back and read again unchanged, readable by the
// user only.

#include <stdlib.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "state/disk/files.h"
#include "state/text/text.h"
#include "state/user/app_config.h"

namespace {

using namespace quillmoor;
using nlohmann::json;

std::optional<std::optional<std::string>> optional_text(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return std::nullopt;
  return std::optional<std::string>(it->get<std::string>());
}

// What the file says, read with a whole-document JSON parser.
AppConfig expected_config(std::string_view text) {
  if (!is_valid_utf8(text)) return {};
  json object;
  try {
    object = json::parse(text);
  } catch (const json::exception&) {
    return {};
  }
  if (!object.is_object()) return {};
  const auto provider = object.find("provider");
  if (provider == object.end() || !provider->is_string()) return {};
  AppConfig config;
  if (*provider == "Claude") {
    config.provider = Provider::Claude;
  } else if (*provider != "DeepSeek") {
    return {};
  }
  const auto project_path = optional_text(object, "project_path");
  const auto api_key = optional_text(object, "api_key");
  if (!project_path || !api_key) return {};
  config.project_path = *project_path;
  config.api_key = *api_key;
  return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const std::string home = fuzz::fresh_folder("config");
  Environment env;
  env.variables["XDG_CONFIG_HOME"] = home;
  const std::string path = config_path(user_folders(env));
  fuzz::check(create_directories(std::string(path_parent(path))).has_value(), "set-up: folder");
  fuzz::write_file(path, text);

  const AppConfig loaded = load_app_config(user_folders(env));
  fuzz::check(loaded == expected_config(text), "the configuration is what the JSON says");

  fuzz::check(save_app_config(loaded, user_folders(env)).has_value(), "the configuration is saved");
  fuzz::check(load_app_config(user_folders(env)) == loaded, "a saved configuration reads back");
  struct stat st {};
  fuzz::check(::stat(path.c_str(), &st) == 0 && (st.st_mode & 0777) == 0600,
              "the configuration file is the user's alone");
  return 0;
}
