/*
 * Turns the site's sections into a row of buttons and the pressed button back into folders to
 * save. blog_section_choice marks the section whose paths equal the current ones, a click changes
 * only the chosen name in the cell, and chosen_content_paths compares that name with the loaded
 * choice to see if there is anything to save.
 */
#include "screens/blog_section_field.h"

#include <algorithm>
#include <utility>

namespace quillmoor {

BlogSectionChoice blog_section_choice(std::vector<SiteSection> sections,
                                      const std::optional<ContentPaths>& current) {
  BlogSectionChoice choice{.sections = std::move(sections)};
  if (!current) return choice;
  // The loop does not stop at a match, so of two sections with equal paths the later one is
  // chosen.
  for (const SiteSection& section : choice.sections)
    if (section.paths == current->langs) choice.chosen = section.name;
  return choice;
}

std::optional<ContentPaths> chosen_content_paths(const BlogSectionChoice& choice,
                                                 const BlogSectionChoice& loaded) {
  if (choice.chosen.empty() || choice.chosen == loaded.chosen) return std::nullopt;
  const auto it = std::ranges::find(choice.sections, choice.chosen, &SiteSection::name);
  if (it == choice.sections.end()) return std::nullopt;
  return ContentPaths{it->paths};
}

Element blog_section_field(const Cell<BlogSectionChoice>& choice) {
  const BlogSectionChoice& now = choice.get();
  if (now.sections.empty()) return nothing();
  std::vector<Element> buttons;
  for (const SiteSection& section : now.sections) {
    const bool active = section.name == now.chosen;
    buttons.push_back(button(active ? ".section-btn.active" : ".section-btn", section.name)
                          .attr("aria-pressed", active ? "true" : "false")
                          .on_click([choice, name = section.name] {
                            // The name is a copy, since `section` refers into the cell's own
                            // value.
                            choice.update([&](BlogSectionChoice& c) { c.chosen = name; });
                          }));
  }
  return div(".field.project-field.blog-section",
             {el("label", "Blog section"), div(".section-choice", std::move(buttons))});
}

}  // namespace quillmoor
