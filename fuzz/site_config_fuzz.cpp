// The site generators' configuration: read_site_facts over an arbitrary file, which the
// input's first byte makes Hugo's TOML, YAML or JSON file, Jekyll's _config.yml or the
// languages part of Hugo's config/_default/ folder. The facts are UTF-8 texts no larger than
// the file (numbers aside), none at all when YAML uses aliases, and the project file made of
// them reads back as the same configuration.

#include <string>

#include "fuzz_support.h"
#include "state/disk/files.h"
#include "state/project/project_config.h"
#include "state/site/site_facts.h"
#include "state/site/site_generator.h"
#include "state/text/text.h"
#include "state/text/yaml_values.h"

namespace {

using namespace quillmoor;

struct Place {
  const char* path;  // inside the project folder
  SiteGenerator generator;
  bool yaml;
};

constexpr Place kPlaces[] = {
    {"hugo.toml", SiteGenerator::Hugo, false},
    {"hugo.yaml", SiteGenerator::Hugo, true},
    {"hugo.json", SiteGenerator::Hugo, false},
    {"_config.yml", SiteGenerator::Jekyll, true},
    {"config/_default/languages.yaml", SiteGenerator::Hugo, true},
};

// What a number written as text may add to the file's size.
constexpr size_t kNumberSlack = 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Place& place = kPlaces[data[0] % std::size(kPlaces)];
  const std::string_view text = fuzz::as_text(data + 1, size - 1);

  const std::string project = fuzz::fresh_folder("project");
  const std::string file = join_path(project, place.path);
  fuzz::check(create_directories(std::string(path_parent(file))).has_value(), "set-up: folders");
  fuzz::write_file(file, text);

  const SiteKind site = detect_site_generator(project);
  fuzz::check(site.generator == place.generator, "the generator is told by its file");
  const SiteFacts facts = read_site_facts(site);

  size_t total = 0;
  for (const std::string* fact : {&facts.site_name, &facts.site_url, &facts.author}) {
    fuzz::check(is_valid_utf8(*fact), "a fact is UTF-8 text");
    fuzz::check(fact->size() <= text.size() + kNumberSlack, "a fact comes from the file");
    total += fact->size();
  }
  for (const std::string& code : facts.languages) {
    fuzz::check(is_valid_utf8(code), "a language is UTF-8 text");
    total += code.size();
  }
  // The address may join two values of the file; nothing else is repeated.
  fuzz::check(total <= 2 * text.size() + 4 * kNumberSlack, "the facts are no larger than the file");
  if (place.yaml && uses_yaml_aliases(text)) {
    // Nothing is taken from such a file: the site's facts are those of an empty one.
    const std::string empty = fuzz::fresh_folder("empty");
    const std::string empty_file = join_path(empty, place.path);
    fuzz::check(create_directories(std::string(path_parent(empty_file))).has_value(),
                "set-up: folders");
    fuzz::write_file(empty_file, "");
    SiteFacts unread = read_site_facts(detect_site_generator(empty));
    unread.problem = facts.problem;  // which says that the file uses aliases
    fuzz::check(facts == unread, "YAML with aliases gives no facts");
    fuzz::check(!facts.problem.empty(), "YAML with aliases is named as unread");
  }

  // A project file written for the site reads back as the configuration it was made of.
  const ProjectConfig config = project_config_for_site(facts);
  const std::string yaml = project_config_yaml(config);
  const auto again = parse_project_config(yaml);
  if (!again) fuzz::property_failed("the project file made for a site is usable", yaml);
  const bool comparable =
      fuzz::has_no_noncharacter(config.site_name) && fuzz::has_no_noncharacter(config.site_url) &&
      fuzz::has_no_noncharacter(config.author) && fuzz::has_no_noncharacter(config.system_prompt);
  if (comparable && !(*again == config))
    fuzz::property_failed("the project file made for a site reads back the same", yaml);
  return 0;
}
