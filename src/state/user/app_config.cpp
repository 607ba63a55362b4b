/*
 * Moves the settings between an AppConfig and a small JSON file. Loading is all or nothing: one
 * unacceptable field discards the whole file and gives the defaults. Saving builds the full text
 * before it touches the file. An empty result from config_path stops both directions.
 */
#include "state/user/app_config.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

#include "state/disk/files.h"
#include "state/text/json_fields.h"
#include "state/text/text.h"

#include <spdlog/spdlog.h>

namespace quillmoor {

namespace {

constexpr const char* kFileName = "config.json";

Done write_app_config(const AppConfig& config, const std::string& path) {
  if (path.empty()) return fail("no home folder is known");
  if (const std::string_view parent = path_parent(path); !parent.empty())
    if (auto made = create_private_folder(std::string(parent)); !made) return made;
  std::string text;
  // Building the text can throw, on a failed allocation for instance; the exception becomes a
  // failed Done, so callers meet one kind of error.
  try {
    text = app_config_json(config);
  } catch (const std::exception& e) {
    return fail("the settings could not be written", e.what());
  }
  return write_file_atomic(path, text, 0600, ModeFilter::Exact);
}

std::optional<std::string> optional_text(const JsonField& field) {
  if (field.kind == JsonKind::String) return field.text;
  return std::nullopt;
}

// Missing and null both mean "no value". Another type, such as a number, makes parse_app_config
// refuse the file instead of dropping the field.
bool is_optional_text(const JsonField& field) {
  return field.kind == JsonKind::Missing || field.kind == JsonKind::Null ||
         field.kind == JsonKind::String;
}

std::optional<AppConfig> parse_app_config(std::string_view text) {
  auto fields = read_json_fields(text, {"project_path", "provider", "api_key"});
  if (!fields) return std::nullopt;
  // The indexes follow the order of the names requested above, so the two must change together.
  const JsonField& project_path = (*fields)[0];
  const JsonField& provider = (*fields)[1];
  const JsonField& api_key = (*fields)[2];
  if (!is_optional_text(project_path) || !is_optional_text(api_key)) return std::nullopt;
  if (provider.kind != JsonKind::String) return std::nullopt;

  AppConfig config;
  // The name must equal a kProviders entry exactly. An unknown one rejects the file, its project
  // path and key included.
  const auto known = std::ranges::find_if(
      kProviders, [&](const ProviderInfo& info) { return provider.text == info.name; });
  if (known == std::ranges::end(kProviders)) return std::nullopt;
  config.provider = known->provider;
  config.project_path = optional_text(project_path);
  config.api_key = optional_text(api_key);
  return config;
}

}  // namespace

std::string config_path(const UserFolders& folders) {
  if (folders.config.empty()) return {};
  return join_path(folders.config, kFileName);
}

AppConfig load_app_config(const UserFolders& folders) {
  const std::string path = config_path(folders);
  if (path.empty()) return {};
  auto text = read_text_file(path);
  if (!text) return {};
  return parse_app_config(*text).value_or(AppConfig{});
}

std::string app_config_json(const AppConfig& config) {
  // An absent value is written as null, which is_optional_text accepts when the file is read back.
  auto optional = [](const std::optional<std::string>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
  };
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["project_path"] = optional(config.project_path);
  object["provider"] = provider_name(config.provider);
  object["api_key"] = optional(config.api_key);
  // The replace handler writes U+FFFD for ill-formed UTF-8, where the default one would throw.
  return object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Done save_app_config(const AppConfig& config, const UserFolders& folders) {
  Done done = write_app_config(config, config_path(folders));
  if (!done) {
    const Error& error = done.error();
    spdlog::error("The settings were not saved: {}{}", error.text,
                  error.cause.empty() ? "" : " (" + error.cause + ")");
  }
  return done;
}

std::string effective_api_key(const AppConfig& config, const Environment& env) {
  // An empty stored key counts as none, so "api_key": "" still falls through to the environment.
  if (config.api_key && !config.api_key->empty()) return *config.api_key;
  const auto value = env.get(provider_info(config.provider).key_variable);
  // A variable that is not UTF-8 gives an empty key, the same as an unset one.
  if (!value || !is_valid_utf8(*value)) return {};
  return std::string(*value);
}

}  // namespace quillmoor
