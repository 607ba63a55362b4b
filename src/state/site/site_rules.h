#pragma once

// The content rules of a static-site generator: which files of a site are its posts, in
// which language each is, whether it is published yet, and which posts translate each
// other. One interface; each generator is one file behind it (hugo_rules.cpp,
// jekyll_rules.cpp), built from the generator's own documented rules and held to what the
// generator itself lists for the same tree.

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "state/model.h"
#include "state/site/site_config.h"
#include "state/site/site_generator.h"

namespace quillmoor {

// A section of a site that its blog may be read from: its name, and the folders each list
// language reads it from, as content paths.
struct SiteSection {
  std::string name;
  std::map<std::string, LangPaths> paths;
  // How many pages it holds over all languages.
  size_t pages = 0;

  bool operator==(const SiteSection&) const = default;
};

class SiteRules {
 public:
  virtual ~SiteRules() = default;

  virtual SiteGenerator generator() const = 0;

  // Whether a file with this extension (without its dot) can be one of the site's Markdown
  // posts.
  virtual bool is_post_extension(std::string_view extension) const = 0;

  // Where each list language's posts lie, as content paths relative to the site; both list
  // languages get an entry, even one the site does not have, so that no list falls back to
  // our own layout.
  virtual std::map<std::string, LangPaths> content_paths() const = 0;

  // The sections the blog may be read from, the one `content_paths` takes first.
  virtual std::vector<SiteSection> sections() const = 0;

  // Applies the rules to `post`, read for a list (with `Post::site`) from `folder` (relative to the site, "/"
  // separators), which holds only queued posts when `queue_folder`. False when the generator
  // does not take the file as a post. Otherwise sets `lang` to the list language
  // (`list_language`), `draft` to whether it is not published yet, `status` to match, and
  // the date, title and pair name as the generator gives them.
  virtual bool place(Post& post, std::string_view folder, bool queue_folder) const = 0;

  // Why the site's configuration could not be read, as the end of a sentence; empty when it
  // could.
  const std::string& problem() const { return m_problem; }

 protected:
  std::string m_problem;
};

// The rules of the site in `folder`, read from its configuration; nothing for a folder that
// is not a generator's site. `now` decides which dates lie in the future.
std::unique_ptr<SiteRules> site_rules(
    const std::string& folder,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

std::unique_ptr<SiteRules> hugo_rules(const SiteKind& site, SiteConfig config,
                                      std::chrono::system_clock::time_point now);
std::unique_ptr<SiteRules> jekyll_rules(const SiteKind& site, SiteConfig config,
                                        std::chrono::system_clock::time_point now);

// The list a site language's posts are shown in: "fr" for "fr", "fr-CA" or "fr_FR", "en" for
// English likewise; any other code as it is (its posts are not listed).
std::string list_language(std::string_view code);

// The moment a date value of a front matter names (a date alone is midnight UTC; a time
// without a zone is UTC); nothing when it is not a date. In seconds, which hold every year a
// front matter can write (Hugo's zero date is 0001-01-01); compare it with a clock's time
// floored to seconds, since nanoseconds reach only about 292 years from 1970.
std::optional<std::chrono::sys_seconds> date_value_time(std::string_view value);

// The language code of a name's language part ("fr" for "a.fr.md"), lower case, or empty.
std::string name_language(std::string_view file_name);

// A post's path relative to the site: `folder` joined with its file name.
std::string site_path_of(std::string_view folder, const Post& post);

}  // namespace quillmoor
