// Hugo's content model: its configuration's languages (each with its content folder,
// weight and name) and default content language; a page's language from the language part of
// its file name, else from the content folder it lies in; leaf bundles (a folder holding
// `index.md`, whose other files are resources), branch bundles (`_index.md`, never a page),
// headless bundles and the build options that keep a page out of the lists; drafts, and
// publish dates in the future, as not published yet; translations paired by
// `translationKey`, else by their path without the language part; and the blog as the
// section the site names in `mainSections`, else the one with the most pages.

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <ranges>
#include <regex>

#include "core/ascii.h"
#include "state/disk/files.h"
#include "state/site/front_matter.h"
#include "state/site/post_names.h"
#include "state/site/site_rules.h"
#include "state/text/text.h"

namespace quillmoor {
namespace {

struct HugoLanguage {
  std::string code;
  // The content folder relative to the site, without a trailing "/".
  std::string content_dir;
  long weight = 0;
};

// Hugo's own Markdown suffixes.
bool is_hugo_markdown(std::string_view extension) {
  return extension == "md" || extension == "markdown" || extension == "mdown";
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string trimmed_folder(std::string folder) {
  while (folder.ends_with('/')) folder.pop_back();
  while (folder.starts_with("./")) folder.erase(0, 2);
  return folder.empty() ? std::string("content") : folder;
}

long weight_of(const SiteJson* value) {
  if (!value) return 0;
  if (value->is_number_integer()) return value->get<long>();
  try {
    return std::stol(site_text(value));
  } catch (...) {
    return 0;
  }
}

// The last dotted part of a file name's stem, lower case: "fr" for "a.fr.md", "pt-br" for
// "a.pt-br.md"; empty when the stem has no dot.
std::string stem_language(std::string_view file_name) {
  std::string_view name = path_file_name(file_name);
  const size_t ext = name.rfind('.');
  if (ext == std::string_view::npos) return {};
  name = name.substr(0, ext);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return lower(name.substr(dot + 1));
}

class HugoRules final : public SiteRules {
 public:
  HugoRules(const SiteKind& site, SiteConfig config, std::chrono::system_clock::time_point now)
      : m_folder(site.folder), m_now(now) {
    m_problem = std::move(config.problem);
    const SiteJson& root = config.root;
    m_default = lower(site_text(site_member(root, "defaultContentLanguage")));
    if (m_default.empty()) m_default = "en";
    m_content_dir = trimmed_folder(site_text(site_member(root, "contentDir")));
    std::vector<std::string> disabled;
    for (std::string& code : site_texts(site_member(root, "disableLanguages")))
      disabled.push_back(lower(code));
    if (const SiteJson* languages = site_member(root, "languages");
        languages && languages->is_object()) {
      for (const auto& [code, settings] : languages->items()) {
        HugoLanguage language{.code = lower(code)};
        if (site_true(site_member(settings, "disabled")) ||
            std::ranges::find(disabled, language.code) != disabled.end())
          continue;
        const std::string dir = site_text(site_member(settings, "contentDir"));
        language.content_dir = dir.empty() ? m_content_dir : trimmed_folder(dir);
        language.weight = weight_of(site_member(settings, "weight"));
        m_languages.push_back(std::move(language));
      }
    }
    // Module mounts may give a language its content instead (`source: content/fr`,
    // `target: content`, `lang: fr`).
    if (const SiteJson* module = site_member(root, "module"))
      if (const SiteJson* mounts = site_member(*module, "mounts"); mounts && mounts->is_array()) {
        std::vector<HugoLanguage> mounted;
        for (const SiteJson& mount : *mounts) {
          if (trimmed_folder(site_text(site_member(mount, "target"))) != "content") continue;
          const std::string source = trimmed_folder(site_text(site_member(mount, "source")));
          std::string code = lower(site_text(site_member(mount, "lang")));
          if (code.empty()) code = m_default;
          const auto known = std::ranges::find(m_languages, code, &HugoLanguage::code);
          const long weight = known == m_languages.end() ? 0 : known->weight;
          mounted.push_back({.code = code, .content_dir = source, .weight = weight});
        }
        // Mounts replace the content folders of the languages they name.
        for (const HugoLanguage& mount : mounted)
          std::erase_if(m_languages, [&](const HugoLanguage& l) {
            return l.code == mount.code && l.content_dir != mount.content_dir &&
                   std::ranges::none_of(mounted, [&](const HugoLanguage& m) {
                     return m.code == l.code && m.content_dir == l.content_dir;
                   });
          });
        for (HugoLanguage& mount : mounted) m_languages.push_back(std::move(mount));
      }
    // Without a language of its own, the site has its default one.
    if (std::ranges::none_of(m_languages, [&](const auto& l) { return l.code == m_default; }))
      m_languages.push_back({.code = m_default, .content_dir = m_content_dir});
    // Hugo orders languages by weight, then by code; a weight of 0 comes last.
    std::ranges::sort(m_languages, [](const HugoLanguage& a, const HugoLanguage& b) {
      const long wa = a.weight == 0 ? std::numeric_limits<long>::max() : a.weight;
      const long wb = b.weight == 0 ? std::numeric_limits<long>::max() : b.weight;
      return wa != wb ? wa < wb : a.code < b.code;
    });
    const SiteJson* params = site_member(root, "params");
    if (params) m_main_sections = site_texts(site_member(*params, "mainSections"));
    if (m_main_sections.empty())
      if (const SiteJson* languages = site_member(root, "languages"))
        if (const SiteJson* language = site_member(*languages, m_default))
          if (const SiteJson* own = site_member(*language, "params"))
            m_main_sections = site_texts(site_member(*own, "mainSections"));
  }

  SiteGenerator generator() const override { return SiteGenerator::Hugo; }

  bool is_post_extension(std::string_view extension) const override {
    return is_hugo_markdown(extension);
  }

  std::vector<SiteSection> sections() const override {
    std::map<std::string, size_t> pages;
    for (const std::string& dir : content_dirs()) {
      const auto content = Directory::open(join_path(m_folder, dir));
      if (!content) continue;
      for (const std::string& name : content->names()) {
        if (name.starts_with('.')) continue;
        if (const auto section = content->open_folder(name.c_str()))
          pages[to_valid_utf8(name)] += count_pages(*section, 1);
      }
    }
    std::vector<SiteSection> found;
    for (const auto& [name, count] : pages) {
      // A section the site names as its main one is the blog even while it is empty.
      if (count == 0 && std::ranges::find(m_main_sections, name) == m_main_sections.end()) continue;
      found.push_back({.name = name, .paths = paths_of(name), .pages = count});
    }
    for (const std::string& name : m_main_sections)
      if (!pages.contains(name)) found.push_back({.name = name, .paths = paths_of(name)});
    // The section the site names first, then by their pages, most first.
    std::ranges::stable_sort(found, [&](const SiteSection& a, const SiteSection& b) {
      const auto rank = [&](const SiteSection& s) {
        const auto it = std::ranges::find(m_main_sections, s.name);
        return it == m_main_sections.end() ? m_main_sections.size()
                                           : static_cast<size_t>(it - m_main_sections.begin());
      };
      if (rank(a) != rank(b)) return rank(a) < rank(b);
      return a.pages > b.pages;
    });
    return found;
  }

  std::map<std::string, LangPaths> content_paths() const override {
    const auto found = sections();
    if (found.empty()) return {};
    return found.front().paths;
  }

  bool place(Post& post, std::string_view folder, bool /*queue_folder*/) const override {
    static const SiteFields kNone;
    const SiteFields& site = post.site ? *post.site : kNone;
    const std::string path = site_path_of(folder, post);
    // The longest content folder that holds the file is its own; of languages sharing it,
    // the default one, else the first.
    const HugoLanguage* dir_language = nullptr;
    for (const HugoLanguage& language : m_languages) {
      if (!path.starts_with(language.content_dir + "/")) continue;
      if (!dir_language || language.content_dir.size() > dir_language->content_dir.size() ||
          (language.content_dir == dir_language->content_dir && language.code == m_default))
        dir_language = &language;
    }
    if (!dir_language) return false;
    const std::string_view inside =
        std::string_view(path).substr(dir_language->content_dir.size() + 1);
    const auto extension = file_extension(path_file_name(post.file_name));
    if (!extension || !is_hugo_markdown(*extension)) return false;
    if (is_section_page(post.file_name)) return false;
    if (site.headless || site.never_listed || site.never_rendered) return false;
    if (cascades_never(parent_folder(path), dir_language->content_dir)) return false;

    const std::string named = stem_language(post.file_name);
    std::string code = dir_language->code;
    if (!named.empty() &&
        std::ranges::any_of(m_languages, [&](const HugoLanguage& l) { return l.code == named; }))
      code = named;

    const std::optional<std::string>* publish = nullptr;
    for (const auto* value : {&site.publish_date, &site.published, &site.date})
      if (!publish && *value && date_value_time(**value)) publish = value;
    std::optional<std::string> shown;
    for (const auto* value : {&site.date, &site.publish_date, &site.published, &site.lastmod})
      if (!shown && *value && date_value_time(**value)) shown = **value;
    post.date = shown ? display_date(shown, "") : std::string();
    const bool future =
        publish && *date_value_time(**publish) > std::chrono::floor<std::chrono::seconds>(m_now);
    post.draft = post.draft || future;
    post.status = post.draft ? "draft" : "published";
    post.lang = list_language(code);
    // Without a key of its own, a page pairs by its path without the language part and
    // without its extension: "a/index.fr.md" and "a/index.md" are one page.
    std::string bare(inside);
    if (const auto ext = file_extension(path_file_name(bare)))
      bare.resize(bare.size() - ext->size() - 1);
    if (code == named) bare.resize(bare.size() - named.size() - 1);
    post.pair_name = std::move(bare);
    return true;
  }

 private:
  std::vector<std::string> content_dirs() const {
    std::vector<std::string> dirs;
    for (const HugoLanguage& language : m_languages)
      if (std::ranges::find(dirs, language.content_dir) == dirs.end())
        dirs.push_back(language.content_dir);
    return dirs;
  }

  // Regular pages of a section, told by their names: a leaf bundle is one page per language
  // index, and its other files are resources.
  size_t count_pages(const Directory& dir, int depth) const {
    const std::vector<std::string> names = dir.names();
    const auto is_page = [](const std::string& name) {
      const auto extension = file_extension(name);
      return extension && is_hugo_markdown(*extension) && !is_section_page(name);
    };
    const bool leaf = std::ranges::any_of(
        names, [&](const std::string& name) { return is_page(name) && is_bundle_index(name); });
    size_t count = 0;
    for (const std::string& name : names) {
      if (is_page(name)) {
        if (!leaf || is_bundle_index(name)) ++count;
      } else if (!leaf && depth < kMaxPostFolderDepth) {
        if (const auto sub = dir.open_folder(name.c_str())) count += count_pages(*sub, depth + 1);
      }
    }
    return count;
  }

  // Each list language reads the section from the content folder of the site's language
  // shown in it, or from the default language's folder when the site has none for it.
  std::map<std::string, LangPaths> paths_of(const std::string& section) const {
    std::map<std::string, LangPaths> paths;
    const HugoLanguage* fallback = &m_languages.front();
    for (const HugoLanguage& language : m_languages)
      if (language.code == m_default) fallback = &language;
    for (const char* lang : kListLanguages) {
      const HugoLanguage* own = fallback;
      for (const HugoLanguage& language : m_languages)
        if (list_language(language.code) == lang) {
          own = &language;
          break;
        }
      const std::string path = fmt::format("{}/{}{}", own->content_dir, section, kSubfolders);
      paths[lang] = LangPaths{path, path};
    }
    return paths;
  }

  static std::string parent_folder(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? std::string_view()
                                                       : path.substr(0, slash));
  }

  // Whether a section page (`_index.md`) of `folder` or of a folder above it, up to the
  // content folder `root`, cascades build options that keep its pages out (`list: never`,
  // `render: never`), as a section of private pages does.
  bool cascades_never(const std::string& folder, const std::string& root) const {
    if (folder.size() < root.size() || !folder.starts_with(root)) return false;
    if (const auto known = m_cascades.find(folder); known != m_cascades.end()) return known->second;
    bool never = false;
    if (const auto dir = Directory::open(join_path(m_folder, folder))) {
      for (const std::string& name : dir->names()) {
        if (!is_section_page(name)) continue;
        const auto text = dir->read_text(name.c_str());
        if (text && cascade_says_never(*text)) never = true;
      }
    }
    if (!never && folder != root) never = cascades_never(parent_folder(folder), root);
    m_cascades.emplace(folder, never);
    return never;
  }

  static bool cascade_says_never(std::string_view text) {
    static const std::regex kNever(R"re((list|render)["']?\s*[:=]\s*["']?(never|false)\b)re");
    const FrontMatter front = FrontMatter::parse(text);
    if (!front.found()) return false;
    std::string_view block;
    if (const auto entry = front.find("cascade")) block = entry->extent;
    if (block.empty() && front.format() == FrontMatterFormat::Toml) {
      const size_t at = front.front_matter().find("[cascade");
      if (at != std::string_view::npos) block = front.front_matter().substr(at);
    }
    return !block.empty() && std::regex_search(block.begin(), block.end(), kNever);
  }

  std::string m_folder;
  mutable std::map<std::string, bool> m_cascades;
  std::chrono::system_clock::time_point m_now;
  std::string m_default;
  std::string m_content_dir;
  std::vector<HugoLanguage> m_languages;
  std::vector<std::string> m_main_sections;
};

}  // namespace

std::unique_ptr<SiteRules> hugo_rules(const SiteKind& site, SiteConfig config,
                                      std::chrono::system_clock::time_point now) {
  return std::make_unique<HugoRules>(site, std::move(config), now);
}

}  // namespace quillmoor
