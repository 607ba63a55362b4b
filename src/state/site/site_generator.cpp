/*
 * Tells a site's generator by probing the folder for known configuration names in a fixed order,
 * where the first match wins and Hugo is tried before Jekyll.
 */
#include "state/site/site_generator.h"

#include <array>

#include "state/disk/files.h"

namespace quillmoor {

SiteKind detect_site_generator(const std::string& folder) {
  static constexpr std::array kHugoFiles{"hugo.toml",   "hugo.yaml",   "hugo.yml",   "hugo.json",
                                         "config.toml", "config.yaml", "config.yml", "config.json"};
  for (const char* name : kHugoFiles) {
    const std::string path = join_path(folder, name);
    if (path_exists(path) && !is_directory(path)) return {SiteGenerator::Hugo, path, folder};
  }
  // Reached only without a root file, so `config` names a folder only then; read_site_config
  // checks for that to avoid reading the folder as a file.
  const std::string defaults = join_path(join_path(folder, "config"), "_default");
  if (is_directory(defaults)) return {SiteGenerator::Hugo, defaults, folder};
  for (const char* name : {"_config.yml", "_config.yaml"}) {
    const std::string path = join_path(folder, name);
    if (path_exists(path) && !is_directory(path)) return {SiteGenerator::Jekyll, path, folder};
  }
  return {};
}

}  // namespace quillmoor
