/*
 * Turns a generator's configuration tree into a few plain facts about the site, and those facts
 * into a starting project configuration. read_site_facts loads the tree, hands it to the reader
 * for its generator, and then repairs and trims the name, address and author whichever reader set
 * them. project_config_for_site works from the facts alone and touches no disk. The order of the
 * language list carries meaning between the steps: its first entry picks the Hugo language whose
 * title and author fill gaps, and the prompt names the languages in that same order.
 */
#include "state/site/site_facts.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <yaml-cpp/yaml.h>

#include <toml++/toml.h>
#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string_view>

#include "core/ascii.h"
#include "state/disk/files.h"
#include "state/site/site_config.h"
#include "state/text/text.h"
#include "state/text/yaml_values.h"

namespace quillmoor {
namespace {

using Json = SiteJson;

const Json* member(const Json& table, std::string_view key) {
  return site_member(table, key);
}

// Stricter than site_text: a boolean gives an empty text, so a TOML `title = true` counts as no
// title. Tables, lists and null give an empty text too.
std::string text_of(const Json* value) {
  if (!value) return {};
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number()) return value->dump();
  return {};
}

// An author is written as a name or as a table holding one.
std::string author_of(const Json* value) {
  // A table without a `name` gives an empty text, which lets the caller fall through to its next
  // source.
  if (value && value->is_object()) return text_of(member(*value, "name"));
  return text_of(value);
}

// The order of the list is the order of preference. Every text is built before the call, so each
// source must be harmless to read even when an earlier one wins.
std::string first_nonempty(std::initializer_list<std::string> texts) {
  for (const std::string& text : texts)
    if (!text.empty()) return text;
  return {};
}

SiteFacts hugo_facts(const Json& root) {
  SiteFacts facts;
  const std::string default_lang = text_of(member(root, "defaultContentLanguage"));
  const Json* languages = member(root, "languages");
  if (languages && languages->is_object()) {
    // Hugo orders languages by their weight, then by name.
    std::vector<std::pair<long, std::string>> weighted;
    for (const auto& [code, settings] : languages->items()) {
      const Json* weight = member(settings, "weight");
      weighted.emplace_back(weight && weight->is_number() ? weight->get<long>() : 0, code);
    }
    std::stable_sort(weighted.begin(), weighted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& entry : weighted) facts.languages.push_back(std::move(entry.second));
  }
  // The default language moves to the front, or is added there when the table does not list it:
  // "en", "fr" with default "fr" becomes "fr", "en". Erasing it first keeps it from appearing
  // twice. Without a default, the sorted order decides which language leads.
  if (!default_lang.empty()) {
    std::erase(facts.languages, default_lang);
    facts.languages.insert(facts.languages.begin(), default_lang);
  }

  // A multilingual site may keep its title and author with each language only.
  const Json* main_language = nullptr;
  // `languages` may be present without being a table; member then finds nothing, and the site-wide
  // values stand alone.
  if (languages && !facts.languages.empty())
    main_language = member(*languages, facts.languages.front());
  // A named object rather than a temporary, because `per_language` is a reference that is read
  // until the end of the function. Lookups in it find nothing, so the lines below need no null
  // check for a missing language.
  const Json empty = Json::object();
  const Json& per_language = main_language ? *main_language : empty;
  const Json* params = member(root, "params");
  const Json* language_params = member(per_language, "params");

  facts.site_name =
      first_nonempty({text_of(member(root, "title")), text_of(member(per_language, "title"))});
  facts.site_url = text_of(member(root, "baseURL"));
  // The site-wide `params` come first, then the root's own `author`, then the `params` of the
  // leading language.
  facts.author = first_nonempty(
      {author_of(params ? member(*params, "author") : nullptr), author_of(member(root, "author")),
       author_of(language_params ? member(*language_params, "author") : nullptr)});
  return facts;
}

SiteFacts jekyll_facts(const Json& root) {
  SiteFacts facts;
  facts.site_name = text_of(member(root, "title"));
  std::string url = text_of(member(root, "url"));
  const std::string base = text_of(member(root, "baseurl"));
  // Joined with exactly one slash between the parts when `baseurl` has at most one in front:
  // "host/" with "blog" or "/blog" gives "host/blog". A `baseurl` without a `url` is dropped,
  // since a path alone is no address.
  if (!url.empty() && !base.empty()) {
    while (url.ends_with('/')) url.pop_back();
    url += base.starts_with('/') ? base : "/" + base;
  }
  facts.site_url = url;
  facts.author = author_of(member(root, "author"));
  // A list under `languages`, even an empty one, keeps `lang` from being read. Items that are not
  // strings are skipped.
  if (const Json* languages = member(root, "languages"); languages && languages->is_array()) {
    for (const Json& code : *languages)
      if (code.is_string()) facts.languages.push_back(code.get<std::string>());
  } else if (std::string lang = text_of(member(root, "lang")); !lang.empty()) {
    facts.languages.push_back(std::move(lang));
  }
  return facts;
}

// "fr" -> "French"; a code without a known name stays as written.
std::string language_name(const std::string& code) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kNames{{
      {"fr", "French"},
      {"en", "English"},
      {"de", "German"},
      {"es", "Spanish"},
      {"it", "Italian"},
      {"nl", "Dutch"},
      {"pt", "Portuguese"},
      {"ca", "Catalan"},
      {"pl", "Polish"},
      {"sv", "Swedish"},
  }};
  // The region is cut off for the lookup, so "pt-BR" is found as "pt". Without a separator
  // find_first_of gives npos, and substr then keeps the whole code.
  const std::string_view base = std::string_view(code).substr(0, code.find_first_of("-_"));
  for (const auto& [key, name] : kNames)
    if (equals_ignoring_ascii_case(key, base)) return std::string(name);
  // The full code comes back, not the shortened one: "ja-JP" stays "ja-JP".
  return code;
}

// "French", "French and English", "French, English and German".
std::string spoken_list(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // With three names, the second gets ", " before it and the last gets " and ".
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

}  // namespace

SiteFacts read_site_facts(const SiteKind& site) {
  SiteFacts facts;
  switch (site.generator) {
    case SiteGenerator::None:
      break;
    case SiteGenerator::Hugo:
    case SiteGenerator::Jekyll: {
      SiteConfig config = read_site_config(site);
      facts = site.generator == SiteGenerator::Hugo ? hugo_facts(config.root)
                                                    : jekyll_facts(config.root);
      // Set after the assignment above, which replaces the whole of `facts` and would wipe it.
      facts.problem = std::move(config.problem);
      break;
    }
  }
  // Whatever the file holds is shown and written back as text.
  for (std::string* fact : {&facts.site_name, &facts.site_url, &facts.author})
    *fact = std::string(trim_unicode_space(to_valid_utf8(*fact)));
  return facts;
}

ProjectConfig project_config_for_site(const SiteFacts& facts) {
  ProjectConfig config;
  config.site_name = facts.site_name;
  config.site_url = facts.site_url;
  config.author = facts.author;
  config.system_prompt =
      facts.site_name.empty()
          ? std::string("You write the posts of this blog.")
          : fmt::format("You write the posts of the blog of {}.", facts.site_name);
  std::vector<std::string> names;
  for (const std::string& code : facts.languages) {
    // Duplicates are checked on names rather than codes, because "en-US" and "en-GB" both become
    // "English" and should be spoken of once. The first occurrence keeps its place.
    std::string name = language_name(code);
    if (std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(std::move(name));
  }
  if (!names.empty())
    config.system_prompt += fmt::format(" It is written in {}.", spoken_list(names));
  config.system_prompt +=
      " Write clear, well-organised posts in plain language, with concrete examples.";
  config.social_enabled = true;
  return config;
}

}  // namespace quillmoor
