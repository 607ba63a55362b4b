#pragma once

// A static-site generator's configuration, read the way the generator reads it, into one
// JSON tree: Hugo's hugo.* or config.* file (TOML, YAML or JSON) merged with its
// config/_default/ folder, where each file holds one key (params.toml) and a file named with
// a language holds that key of the language (languages.fr.yaml, params.en.toml); Jekyll's
// _config.yml. Where the root file and the folder set the same key, the folder wins, as in
// Hugo. Environment folders beside _default are not read: the site is shown as it is
// built by default.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "state/site/site_generator.h"

namespace quillmoor {

using SiteJson = nlohmann::ordered_json;

struct SiteConfig {
  // An object; empty when nothing could be read.
  SiteJson root = SiteJson::object();
  // Why a configuration file could not be read, as the end of a sentence ("hugo.toml is not
  // valid TOML"); empty when every file was read.
  std::string problem;
};

SiteConfig read_site_config(const SiteKind& site);

// A member of a table, its key compared without case as the generators do ("baseURL",
// "baseurl"); nothing when `table` is not an object or lacks it.
const SiteJson* site_member(const SiteJson& table, std::string_view key);

// A value as text: a string as it is, a number or a boolean as written; empty otherwise.
// YAML scalars are held as the strings they are written as.
std::string site_text(const SiteJson* value);

// A value that says yes: true, or a text reading "true" in any case.
bool site_true(const SiteJson* value);

// A list of texts, or one text as a list of one.
std::vector<std::string> site_texts(const SiteJson* value);

}  // namespace quillmoor
