#pragma once

// The site generators as judges: what Hugo (`hugo list all`, and a page template that prints
// each page's language, section and translations) and Jekyll (its own reader, through
// judges/jekyll_posts.rb) list for a site, and what `load_project` lists for it, as the same
// records, so that a test compares them post for post.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace quillmoor::test {

struct JudgedPost {
  // The file, relative to the site.
  std::string file;
  // The list language ("fr", "en").
  std::string lang;
  bool queued = false;
  // The title the front matter gives (Jekyll's own for a post without one); empty for a
  // Hugo page without one.
  std::string title;
  // YYYY-MM-DD, or empty.
  std::string date;
  // The file of the translation in the other list language, or empty.
  std::string pair;

  auto operator<=>(const JudgedPost&) const = default;
};

std::ostream& operator<<(std::ostream& out, const JudgedPost& post);

struct Judgement {
  std::vector<JudgedPost> posts;
  // Hugo's blog section (the first of its `mainSections`); empty for Jekyll.
  std::string section;
  // What the generator said when it failed.
  std::string error;
};

// Runs Hugo on a copy of the site in `site` (its theme left out): the pages of its blog
// section in the list languages. `work` is a folder the run may use.
Judgement hugo_judgement(const std::filesystem::path& site, const std::filesystem::path& work);

// Runs Jekyll's reader on the site: its posts and drafts in the list languages.
Judgement jekyll_judgement(const std::filesystem::path& site);

// What `load_project` lists for the site, as the judges' records, and the section its blog
// posts are read from (the first folder under the content folder, for Hugo).
Judgement quillmoor_judgement(const std::filesystem::path& site);

// Copies the fixture `name` of tests/sites/fixtures to `to`.
void copy_fixture(const std::string& name, const std::filesystem::path& to);

}  // namespace quillmoor::test
