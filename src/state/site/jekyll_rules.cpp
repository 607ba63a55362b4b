// Jekyll's content model: posts only in `_posts` (and its subfolders), named
// `YYYY-MM-DD-title.EXT` with an extension of `markdown_ext`, with a front matter or without;
// drafts in `_drafts`; `published: false` and, unless the site sets `future`, a date
// in the future as not published yet; front matter `defaults` scoped by path and type; and a
// post's language as the multilingual plugins that sites use give it: its `lang` (set in the
// post or by defaults), its folder under `_i18n/<lang>/`, or with polyglot's `lang_from_path`
// the folder after `_posts`, else the site's default language. Translations share their file
// name, as they share their address.

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <regex>

#include "core/ascii.h"
#include "state/disk/files.h"
#include "state/site/front_matter.h"
#include "state/site/post_names.h"
#include "state/site/site_rules.h"
#include "state/text/text.h"

namespace quillmoor {
namespace {

struct DefaultSet {
  std::string path;
  std::string type;
  SiteJson values;
};

std::string trim_slashes(std::string text) {
  while (text.starts_with('/')) text.erase(0, 1);
  while (text.ends_with('/')) text.pop_back();
  return text;
}

// Jekyll's titles for posts without one: the words of the slug, each capitalised.
std::string titleized(std::string_view slug) {
  std::string out;
  bool start = true;
  for (char c : slug) {
    if (c == '-') {
      if (!out.empty() || !start) out += ' ';
      start = true;
      continue;
    }
    if (start && c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 32);
    else if (!start && c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + 32);
    out += c;
    start = false;
  }
  return out;
}

// A file name's date as YYYY-MM-DD: Jekyll takes "2015-9-1" for 2015-09-01.
std::string padded_date(const std::string& date) {
  unsigned year = 0, month = 0, day = 0;
  if (std::sscanf(date.c_str(), "%u-%u-%u", &year, &month, &day) != 3) return date;
  return fmt::format("{:04}-{:02}-{:02}", year, month, day);
}

// Matches a scope path with "*" as Jekyll's glob does within one folder.
bool glob_matches(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    for (size_t i = 0; i <= text.size(); ++i) {
      if (glob_matches(pattern.substr(1), text.substr(i))) return true;
      if (i < text.size() && text[i] == '/') break;
    }
    return false;
  }
  return !text.empty() && pattern.front() == text.front() &&
         glob_matches(pattern.substr(1), text.substr(1));
}

class JekyllRules final : public SiteRules {
 public:
  JekyllRules(const SiteKind& site, SiteConfig config, std::chrono::system_clock::time_point now)
      : m_folder(site.folder), m_now(now) {
    m_problem = std::move(config.problem);
    const SiteJson& root = config.root;
    std::string extensions = site_text(site_member(root, "markdown_ext"));
    if (extensions.empty()) extensions = "markdown,mkdown,mkdn,mkd,md";
    for (size_t start = 0; start <= extensions.size();) {
      const size_t comma = std::min(extensions.find(',', start), extensions.size());
      std::string ext(trim_ascii_blanks(std::string_view(extensions).substr(start, comma - start)));
      if (ext.starts_with('.')) ext.erase(0, 1);
      if (!ext.empty()) m_extensions.push_back(std::move(ext));
      start = comma + 1;
    }
    m_future = site_true(site_member(root, "future"));
    m_lang_from_path = site_true(site_member(root, "lang_from_path"));
    const std::string default_lang = site_text(site_member(root, "default_lang"));
    const std::string site_lang = site_text(site_member(root, "lang"));
    m_languages = site_texts(site_member(root, "languages"));
    // Polyglot's default language is "en" unless the site names one; without polyglot, the
    // site's own `lang`.
    m_default = !default_lang.empty()  ? default_lang
                : !site_lang.empty()   ? site_lang
                : !m_languages.empty() ? m_languages.front()
                                       : std::string("en");
    if (const SiteJson* defaults = site_member(root, "defaults");
        defaults && defaults->is_array()) {
      for (const SiteJson& set : *defaults) {
        const SiteJson* scope = site_member(set, "scope");
        const SiteJson* values = site_member(set, "values");
        if (!values || !values->is_object()) continue;
        DefaultSet entry{.values = *values};
        if (scope) {
          entry.path = trim_slashes(site_text(site_member(*scope, "path")));
          entry.type = site_text(site_member(*scope, "type"));
          if (entry.type == "post") entry.type = "posts";
        }
        m_defaults.push_back(std::move(entry));
      }
    }
    if (!is_directory(join_path(m_folder, "_posts")))
      if (const auto root = Directory::open(m_folder)) {
        static const std::regex kCode("^[a-z]{2,3}([_-][A-Za-z]{2,4})?$");
        for (const std::string& name : root->names())
          if (std::regex_match(name, kCode))
            if (const auto lang = root->open_folder(name.c_str());
                lang && lang->open_folder("_posts"))
              m_language_folders.push_back(name);
        std::ranges::sort(m_language_folders);
      }
    if (const auto i18n = Directory::open(join_path(m_folder, "_i18n"))) {
      for (const std::string& name : i18n->names())
        if (const auto lang = i18n->open_folder(name.c_str()); lang && lang->open_folder("_posts"))
          m_i18n.push_back(to_valid_utf8(name));
      std::ranges::sort(m_i18n);
    }
  }

  SiteGenerator generator() const override { return SiteGenerator::Jekyll; }

  bool is_post_extension(std::string_view extension) const override {
    return std::ranges::find(m_extensions, extension) != m_extensions.end();
  }

  std::map<std::string, LangPaths> content_paths() const override {
    std::map<std::string, LangPaths> paths;
    // A site without `_posts` of its own may keep one under each language's folder
    // (`fr/_posts`, `en/_posts`), which Jekyll reads as well.
    if (m_i18n.empty() && !m_language_folders.empty()) {
      for (const char* lang : kListLanguages) {
        std::string code = m_language_folders.front();
        for (const std::string& folder : m_language_folders)
          if (list_language(folder) == lang) code = folder;
        paths[lang] = LangPaths{fmt::format("{}/_drafts", code),
                                fmt::format("{}/_posts{}", code, kSubfolders)};
      }
      return paths;
    }
    if (m_i18n.empty()) {
      for (const char* lang : kListLanguages)
        paths[lang] = LangPaths{"_drafts", fmt::format("_posts{}", kSubfolders)};
      return paths;
    }
    for (const char* lang : kListLanguages) {
      std::string code = m_i18n.front();
      for (const std::string& folder : m_i18n)
        if (list_language(folder) == lang) code = folder;
      paths[lang] = LangPaths{fmt::format("_i18n/{}/_drafts", code),
                              fmt::format("_i18n/{}/_posts{}", code, kSubfolders)};
    }
    return paths;
  }

  std::vector<SiteSection> sections() const override {
    return {SiteSection{.name = "_posts", .paths = content_paths()}};
  }

  bool place(Post& post, std::string_view folder, bool queue_folder) const override {
    static const SiteFields kNone;
    const SiteFields& site = post.site ? *post.site : kNone;
    static const std::regex kDated(R"(^(\d{2,4}-\d{1,2}-\d{1,2})-(.*)\.[^.]+$)");
    const std::string path = site_path_of(folder, post);
    const std::string name(path_file_name(post.file_name));
    const auto extension = file_extension(name);
    if (!extension || !is_post_extension(*extension)) return false;
    // Names Jekyll leaves out of every listing.
    if (name.starts_with('_') || name.starts_with('.') || name.starts_with('#') ||
        name.starts_with('~') || name.ends_with('~'))
      return false;
    std::smatch dated;
    const bool has_date = std::regex_match(name, dated, kDated);
    if (!queue_folder && !has_date) return false;

    const SiteJson defaults = defaults_for(path);
    const auto from_defaults = [&](std::string_view key) { return site_member(defaults, key); };

    std::string code;
    const std::string i18n = i18n_language(path);
    if (!i18n.empty()) code = i18n;
    if (code.empty() && site.lang && !site.lang->empty()) code = *site.lang;
    if (code.empty()) code = site_text(from_defaults("lang"));
    if (code.empty() && m_lang_from_path) code = language_from_path(path);
    if (code.empty()) code = m_default;

    std::optional<std::string> published = site.published;
    if (!published)
      if (const SiteJson* value = from_defaults("published")) published = site_text(value);
    bool queued = queue_folder || (published && equals_ignoring_ascii_case(*published, "false"));
    std::string date = site.date.value_or("");
    if (date.empty() && has_date) date = padded_date(dated[1].str());
    if (!queue_folder && !m_future) {
      if (const auto when = date_value_time(date);
          when && *when > std::chrono::floor<std::chrono::seconds>(m_now))
        queued = true;
    }
    post.date = date.empty() ? std::string() : display_date(date, "");
    if (!post.titled) {
      const std::string stem =
          has_date ? dated[2].str() : name.substr(0, name.size() - extension->size() - 1);
      post.title = titleized(stem);
    }
    post.draft = queued;
    post.status = queued ? "draft" : "published";
    post.lang = list_language(code);
    post.pair_name = name.substr(0, name.size() - extension->size() - 1);
    return true;
  }

 private:
  // The values of the defaults that apply to the post at `path`: of each key, the value of
  // the most specific scope, a later set winning over an equal one.
  SiteJson defaults_for(const std::string& path) const {
    SiteJson merged = SiteJson::object();
    std::map<std::string, std::pair<size_t, bool>> rank;
    for (const DefaultSet& set : m_defaults) {
      if (!set.type.empty() && set.type != "posts" && set.type != "drafts") continue;
      if (!set.path.empty()) {
        const bool glob = set.path.find('*') != std::string::npos;
        if (glob ? !glob_matches(set.path, path.substr(0, path.rfind('/'))) &&
                       !glob_matches(set.path, path)
                 : !(path == set.path || path.starts_with(set.path + "/")))
          continue;
      }
      const std::pair<size_t, bool> mine{set.path.size(), !set.type.empty()};
      for (const auto& [key, value] : set.values.items()) {
        const auto it = rank.find(key);
        if (it != rank.end() && mine < it->second) continue;
        rank[key] = mine;
        merged[key] = value;
      }
    }
    return merged;
  }

  std::string i18n_language(std::string_view path) const {
    if (!path.starts_with("_i18n/")) return {};
    path.remove_prefix(6);
    return std::string(path.substr(0, path.find('/')));
  }

  // Polyglot's language from a path: the folder after `_posts` ("_posts/fr/x.md").
  static std::string language_from_path(std::string_view path) {
    static const std::regex kCode(R"(^[a-z]{2,3}(:?[_-](:?[A-Za-z]{2}){1,2}){0,2}$)");
    std::vector<std::string> segments;
    for (size_t start = 0; start <= path.size();) {
      const size_t slash = std::min(path.find('/', start), path.size());
      segments.emplace_back(path.substr(start, slash - start));
      start = slash + 1;
    }
    if (path.starts_with('_') && segments.size() > 2 && std::regex_match(segments[1], kCode))
      return segments[1];
    if (segments.size() > 1 && std::regex_match(segments[0], kCode)) return segments[0];
    return {};
  }

  std::string m_folder;
  std::chrono::system_clock::time_point m_now;
  std::vector<std::string> m_extensions;
  bool m_future = false;
  bool m_lang_from_path = false;
  std::string m_default;
  std::vector<std::string> m_languages;
  std::vector<DefaultSet> m_defaults;
  std::vector<std::string> m_i18n;
  std::vector<std::string> m_language_folders;
};

}  // namespace

std::unique_ptr<SiteRules> jekyll_rules(const SiteKind& site, SiteConfig config,
                                        std::chrono::system_clock::time_point now) {
  return std::make_unique<JekyllRules>(site, std::move(config), now);
}

}  // namespace quillmoor
