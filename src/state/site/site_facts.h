#pragma once

// What a static-site generator's configuration says about the site: its name, address,
// author and languages. A project file written for such a site starts from these facts
// rather than from the built-in defaults, which describe another site.

#include <string>
#include <vector>

#include "state/model.h"
#include "state/site/site_generator.h"

namespace quillmoor {

struct SiteFacts {
  std::string site_name;
  std::string site_url;
  std::string author;
  // Language codes, the site's default language first.
  std::vector<std::string> languages;
  // Why the configuration could not be read, as the end of a sentence; empty when it was.
  std::string problem;

  bool operator==(const SiteFacts&) const = default;
};

// Reads the facts from the configuration `site` names (Hugo's TOML, YAML or JSON files, its
// config/_default/ folder, Jekyll's _config.yml). What the configuration does not say, or a
// file that cannot be read, leaves a fact empty. Never fails.
SiteFacts read_site_facts(const SiteKind& site);

// The project configuration for a site with these facts: no default tags, social posts on,
// and a plain writing prompt naming the site and its languages.
ProjectConfig project_config_for_site(const SiteFacts& facts);

}  // namespace quillmoor
