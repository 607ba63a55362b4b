#include "state/site/site_config.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <yaml-cpp/yaml.h>

#include <toml++/toml.h>
#include <algorithm>
#include <optional>
#include <sstream>

#include "core/ascii.h"
#include "state/disk/files.h"
#include "state/text/text.h"
#include "state/text/yaml_values.h"

namespace quillmoor {
namespace {

// Bounds the tree made from YAML, however its text is written.
struct YamlBudget {
  int nodes = 100'000;
};

SiteJson yaml_to_json(const YAML::Node& node, YamlBudget& budget, int depth) {
  if (--budget.nodes < 0 || depth > 64) return nullptr;
  if (node.IsScalar()) return to_valid_utf8(node.Scalar());
  if (node.IsSequence()) {
    SiteJson out = SiteJson::array();
    for (const YAML::Node& item : node) out.push_back(yaml_to_json(item, budget, depth + 1));
    return out;
  }
  if (node.IsMap()) {
    SiteJson out = SiteJson::object();
    for (auto it = node.begin(); it != node.end(); ++it) {
      if (!it->first.IsScalar()) continue;
      const std::string key = to_valid_utf8(it->first.Scalar());
      if (!out.contains(key)) out[key] = yaml_to_json(it->second, budget, depth + 1);
    }
    return out;
  }
  return nullptr;
}

// The tree of a configuration file by its extension; nothing, with `problem` saying why,
// when the file cannot be read or parsed, or uses YAML aliases. The libraries report bad
// input, and running out of memory, as exceptions.
std::optional<SiteJson> read_config_file(const std::string& path, std::string& problem) {
  const std::string name(path_file_name(path));
  // A configuration that is a link out of its folder (to the user's settings, or a device) is
  // not read.
  const Done inside = FolderBounds(std::string(path_parent(path))).check(path);
  const auto text =
      inside ? read_text_file(path) : Result<std::string>(std::unexpected(inside.error()));
  if (!text) {
    problem = fmt::format("{} cannot be read", name);
    spdlog::warn("The site configuration \"{}\" is not read: {}", log_text(path),
                 log_text(text.error().text));
    return std::nullopt;
  }
  const auto ext = file_extension(name).value_or("");
  try {
    if (ext == "toml") {
      const toml::table table = toml::parse(*text);
      std::ostringstream json;
      json << toml::json_formatter{table};
      return SiteJson::parse(json.str());
    }
    if (ext == "json") return SiteJson::parse(*text);
    if (ext == "yaml" || ext == "yml") {
      if (uses_yaml_aliases(*text)) {
        problem = fmt::format("{} uses YAML aliases", name);
        spdlog::warn("The site configuration \"{}\" is not read: it uses YAML aliases",
                     log_text(path));
        return std::nullopt;
      }
      YamlBudget budget;
      SiteJson tree = yaml_to_json(YAML::Load(*text), budget, 0);
      return tree.is_null() ? SiteJson::object() : tree;
    }
  } catch (const std::exception& e) {
    spdlog::warn("The site configuration \"{}\" is not read: {}", log_text(path),
                 log_text(e.what()));
  } catch (...) {
    spdlog::warn("The site configuration \"{}\" is not read", log_text(path));
  }
  const std::string format = ext == "toml" ? "TOML" : ext == "json" ? "JSON" : "YAML";
  problem = fmt::format("{} is not valid {}", name, format);
  return std::nullopt;
}

void note_problem(std::string& problems, const std::string& problem) {
  if (problem.empty()) return;
  if (!problems.empty()) problems += ", and ";
  problems += problem;
}

// Fills what `into` lacks from `from`, tables merged key by key; `into` wins.
void merge_missing(SiteJson& into, const SiteJson& from) {
  if (!into.is_object() || !from.is_object()) return;
  for (const auto& [key, value] : from.items()) {
    SiteJson* present = nullptr;
    for (auto& [name, mine] : into.items())
      if (equals_ignoring_ascii_case(name, key)) present = &mine;
    if (!present)
      into[key] = value;
    else
      merge_missing(*present, value);
  }
}

// The table `key` of `root`, made when it is missing.
SiteJson& table_of(SiteJson& root, std::string_view key) {
  for (auto& [name, value] : root.items())
    if (equals_ignoring_ascii_case(name, key)) {
      if (!value.is_object()) value = SiteJson::object();
      return value;
    }
  SiteJson& made = root[std::string(key)];
  made = SiteJson::object();
  return made;
}

constexpr const char* kExtensions[] = {"toml", "yaml", "yml", "json"};

// Hugo's config/_default/ folder: hugo.* or config.* is the root; any other file holds the
// key its name says, or that key of one language when the name has a second part.
SiteJson hugo_config_folder(const std::string& folder, std::string& problems) {
  SiteJson root = SiteJson::object();
  const auto dir = Directory::open(folder);
  if (!dir) return root;
  std::vector<std::string> names = dir->names();
  std::ranges::sort(names);
  // The root file first, so that the key files fill what it lacks.
  for (const char* base : {"hugo", "config"}) {
    for (const char* ext : kExtensions) {
      const std::string name = fmt::format("{}.{}", base, ext);
      if (std::ranges::find(names, name) == names.end()) continue;
      std::string problem;
      if (auto tree = read_config_file(join_path(folder, name), problem))
        merge_missing(root, *tree);
      note_problem(problems, problem);
    }
  }
  for (const std::string& name : names) {
    const auto ext = file_extension(name);
    if (!ext || std::ranges::find(kExtensions, *ext) == std::end(kExtensions)) continue;
    std::string stem = name.substr(0, name.size() - ext->size() - 1);
    if (stem == "hugo" || stem == "config") continue;
    std::string problem;
    auto tree = read_config_file(join_path(folder, name), problem);
    note_problem(problems, problem);
    if (!tree) continue;
    const size_t dot = stem.find('.');
    if (dot == std::string::npos) {
      SiteJson wrapped = SiteJson::object();
      wrapped[stem] = std::move(*tree);
      merge_missing(root, wrapped);
      continue;
    }
    const std::string key = stem.substr(0, dot);
    const std::string lang = stem.substr(dot + 1);
    SiteJson& language = table_of(table_of(root, "languages"), lang);
    if (equals_ignoring_ascii_case(key, "languages")) {
      merge_missing(language, *tree);
    } else {
      SiteJson wrapped = SiteJson::object();
      wrapped[key] = std::move(*tree);
      merge_missing(language, wrapped);
    }
  }
  return root;
}

}  // namespace

const SiteJson* site_member(const SiteJson& table, std::string_view key) {
  if (!table.is_object()) return nullptr;
  for (const auto& [name, value] : table.items())
    if (equals_ignoring_ascii_case(name, key)) return &value;
  return nullptr;
}

std::string site_text(const SiteJson* value) {
  if (!value) return {};
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number() || value->is_boolean()) return value->dump();
  return {};
}

bool site_true(const SiteJson* value) {
  if (!value) return false;
  if (value->is_boolean()) return value->get<bool>();
  return equals_ignoring_ascii_case(site_text(value), "true");
}

std::vector<std::string> site_texts(const SiteJson* value) {
  std::vector<std::string> texts;
  if (!value) return texts;
  if (value->is_array()) {
    for (const SiteJson& item : *value)
      if (std::string text = site_text(&item); !text.empty()) texts.push_back(std::move(text));
  } else if (std::string text = site_text(value); !text.empty()) {
    texts.push_back(std::move(text));
  }
  return texts;
}

SiteConfig read_site_config(const SiteKind& site) {
  SiteConfig config;
  if (site.generator == SiteGenerator::None) return config;
  const std::string folder(site.folder);
  if (site.generator == SiteGenerator::Jekyll) {
    if (auto tree = read_config_file(site.config, config.problem); tree && tree->is_object())
      config.root = std::move(*tree);
    return config;
  }
  // Hugo reads its root file and its configuration folder alike; the folder wins.
  const std::string defaults = join_path(join_path(folder, "config"), "_default");
  if (is_directory(defaults)) config.root = hugo_config_folder(defaults, config.problem);
  if (!is_directory(site.config)) {
    if (auto tree = read_config_file(site.config, config.problem); tree && tree->is_object())
      merge_missing(config.root, *tree);
  }
  return config;
}

}  // namespace quillmoor
