#pragma once

// "Blog section" in the settings' Project section: for a site generator's site, which of
// its sections the blog lists read, one button per section; saved as the project file's
// `content_paths`.

#include <optional>
#include <string>
#include <vector>

#include "state/site/site_rules.h"
#include "ui/view.h"

namespace quillmoor {

// The sections offered and the one chosen, by name; empty for our own layout.
struct BlogSectionChoice {
  std::vector<SiteSection> sections;
  std::string chosen;

  bool operator==(const BlogSectionChoice&) const = default;
};

// The choice for a project whose folders are `current`: the section that gives them, else
// none chosen.
BlogSectionChoice blog_section_choice(std::vector<SiteSection> sections,
                                      const std::optional<ContentPaths>& current);

// The folders to save when `choice` differs from what the dialog started from; nothing
// otherwise.
std::optional<ContentPaths> chosen_content_paths(const BlogSectionChoice& choice,
                                                 const BlogSectionChoice& loaded);

// The row of the Project section; nothing when there are no sections to choose from.
Element blog_section_field(const Cell<BlogSectionChoice>& choice);

}  // namespace quillmoor
