/*
 * Turns LinkedIn drafts into Markdown files with front matter and moves them on to the posted
 * folder or the trash. The three public functions share one shape: they work out the language's
 * folders with `linkedin_dirs`, have `FolderBounds` check the paths, and only then touch the disk
 * through the helpers for post files. The first step that fails ends the call, and its error is
 * returned to the caller.
 */
#include "state/project/linkedin_files.h"

#include <fmt/format.h>

#include "state/disk/files.h"
#include "state/project/post_files.h"
#include "state/project/project_config.h"
#include "state/text/slug.h"

namespace quillmoor {

namespace {

std::string escape_quotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out;
}

// The topic and the body are passed as arguments, so braces in them are copied as they stand and
// not read as format fields. Only the topic has its quotes escaped; `today` and `lang` go between
// their quotes as given.
std::string post_text(std::string_view topic, std::string_view lang, std::string_view body,
                      std::string_view today) {
  return fmt::format(
      "---\n"
      "topic: \"{}\"\n"
      "date: \"{}\"\n"
      "lang: \"{}\"\n"
      "status: \"draft\"\n"
      "---\n"
      "\n"
      "{}",
      escape_quotes(topic), today, lang, body);
}

}  // namespace

Result<std::string> save_linkedin_post(const std::string& folder, std::string_view topic,
                                       std::string_view lang, std::string_view text,
                                       std::string_view today) {
  const std::string queue = linkedin_dirs(folder, lang).queue;
  // Checked before the folder is made: with a link that leads out of the project, creating first
  // would already leave a folder outside it.
  if (Done inside = FolderBounds(folder).check(queue); !inside)
    return std::unexpected(inside.error());
  if (auto made = create_directories(queue); !made) return std::unexpected(made.error());
  return create_post_file(queue, slugify(topic), post_text(topic, lang, text, today),
                          SidecarRule::Ignore);
}

Done mark_linkedin_posted(const std::string& folder, std::string_view lang,
                          std::string_view file_name, std::string_view today,
                          const std::optional<FileStamp>& expected) {
  // The name is joined to both folders below, so it has to pass as a plain file name before any
  // path is built from it.
  if (auto valid = check_file_name(file_name); !valid) return valid;
  const PostFolders folders = linkedin_dirs(folder, lang);
  const std::string source = join_path(folders.queue, file_name);
  const FolderBounds within(folder);
  if (Done inside = within.check(source); !inside) return inside;
  // Both ends of the move are checked, since either folder may be reached through a link of its
  // own; nothing is created until both pass.
  if (Done inside = within.check(folders.published); !inside) return inside;
  if (auto made = create_directories(folders.published); !made) return made;
  return move_to_published(source, join_path(folders.published, file_name),
                           fmt::format("A posted LinkedIn post named {} already exists", file_name),
                           today, expected);
}

Result<TrashedPost> delete_linkedin_post(const std::string& folder, std::string_view lang,
                                         std::string_view file_name,
                                         const Environment& environment) {
  if (auto valid = check_file_name(file_name); !valid) return std::unexpected(valid.error());
  const std::string path = join_path(linkedin_dirs(folder, lang).queue, file_name);
  if (Done inside = FolderBounds(folder).check(path); !inside)
    return std::unexpected(inside.error());
  return trash_post(path, SidecarRule::Ignore, environment);
}

}  // namespace quillmoor
