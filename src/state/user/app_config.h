#pragma once

// The per-user configuration: the project folder, the provider and an optional API key,
// kept in one small JSON file.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "state/environment.h"
#include "state/model.h"
#include "state/user/user_folders.h"

namespace quillmoor {

// Full path of the per-user "config.json". On Linux it lies under $XDG_CONFIG_HOME
// (default $HOME/.config) in a "quillmoor" folder. Empty when neither names an absolute
// folder: the settings are then neither read nor written, rather than kept in whatever
// folder the program was started from.
std::string config_path(const UserFolders& folders);

// The stored configuration, or the defaults when the file is missing, unreadable, not
// UTF-8, not valid JSON, or holds a missing or wrong-typed value.
AppConfig load_app_config(const UserFolders& folders);

// Writes the configuration as a two-space indented JSON object with the keys
// "project_path", "provider" and "api_key", readable and writable by the user only, in a
// folder only the user can enter when it has to be created. A failure is also logged.
// Callers are free to ignore the result; it is returned for tests and logging.
Done save_app_config(const AppConfig& config, const UserFolders& folders);

// The text `save_app_config` writes.
std::string app_config_json(const AppConfig& config);

// The API key for the configured provider: the stored key when it is not empty, else the
// provider's environment variable (DEEPSEEK_API_KEY or ANTHROPIC_API_KEY), else empty.
std::string effective_api_key(const AppConfig& config, const Environment& env);

}  // namespace quillmoor
