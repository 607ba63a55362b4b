/*
 * Turns what is known about a project's files into sentences for the user, as plain strings with
 * no state kept between calls. The note for an empty list joins three parts in order: folders left
 * out for leading outside the project, the folders searched, and how to name others.
 */
#include "screens/project_notes.h"

#include <fmt/format.h>

#include "state/project/project_config.h"

namespace quillmoor {

std::optional<std::string> project_file_notice(const ProjectFileReport& report) {
  switch (report.event) {
    case ProjectFileEvent::None:
      return std::nullopt;
    case ProjectFileEvent::CreatedFromSite:
      // The project file was created in this case too, so the reason is added to the message
      // instead of replacing it.
      if (!report.reason.empty())
        return fmt::format("Created {}, but the site's configuration could not be read: {}",
                           kProjectFileName, report.reason);
      return fmt::format("Created {} from the site's configuration", kProjectFileName);
    case ProjectFileEvent::CreatedWithDefaults:
      return fmt::format("Created {} with the default settings", kProjectFileName);
    case ProjectFileEvent::NotUsed:
      return fmt::format("{} is not used: {}", kProjectFileName, report.reason);
  }
  return std::nullopt;
}

std::string outside_folders_note(const ProjectConfig& config, const std::string& folder,
                                 AppMode workspace, std::string_view lang) {
  std::string note;
  for (const std::string& outside : folders_outside_project(config, folder, workspace, lang)) {
    // The space goes before each sentence but the first, so a note without sentences stays empty,
    // which empty_list_note tests before adding its own space.
    if (!note.empty()) note += ' ';
    note += fmt::format("{} is not read: it leads outside the project folder.", outside);
  }
  return note;
}

std::string empty_list_note(const ProjectConfig& config, const std::string& folder,
                            std::string_view lang) {
  std::string outside = outside_folders_note(config, folder, AppMode::Blog, lang);
  if (!outside.empty()) outside += ' ';
  const LangPaths used = relative_lang_paths(config, folder, lang);
  // When both paths are the same text, the folder is named once.
  const std::string where = used.queue == used.blog
                                ? fmt::format("No posts found in {}.", used.queue)
                                : fmt::format("No posts found in {} or {}.", used.queue, used.blog);
  return fmt::format(
      "{}{} To read them from elsewhere, set content_paths in {} (langs, then {}, then queue and "
      "blog; a path ending in /** takes in its subfolders).",
      outside, where, kProjectFileName, lang);
}

}  // namespace quillmoor
