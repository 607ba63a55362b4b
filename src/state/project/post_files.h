#pragma once

// Steps shared by the writers of blog posts and LinkedIn posts.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "state/disk/files.h"
#include "state/disk/trash.h"
#include "state/model.h"

namespace quillmoor {

// Refuses anything but a plain file name, so that no operation reaches outside its folder.
Done check_file_name(std::string_view file_name);

// The same for the name of a post in `folder`, which is a path inside it ("2024/x.md") when
// the folder's posts lie in `subfolders`: no empty, "." or ".." part, not absolute, and no
// link on the way that leads out of the folder.
Done check_post_name(const std::string& folder, std::string_view file_name, bool subfolders);

enum class SidecarRule { Ignore, NameTaken };

// Creates a new post file in `folder` named after `slug` ("untitled" when empty). A name
// already in use gets the next free one (slug-2.md, slug-3.md, ...); with
// `SidecarRule::NameTaken` a leftover sidecar also keeps its name from being reused, so a
// new post never inherits old teasers. Never replaces a file. Returns the path written.
Result<std::string> create_post_file(const std::string& folder, std::string_view slug,
                                     std::string_view content, SidecarRule rule);

// The text of a post once published (published_front_matter): a draft status made published
// and the date made `today` in double quotes. The body is left as it is.
std::string published_text(std::string_view text, std::string_view today);

// Writes `rewrite` of the text of `source` to `destination` and removes `source`. Fails
// without touching anything when `destination` exists; `exists_text` is the message then.
// With `expected`, also when `source` no longer matches it.
Done move_rewritten(const std::string& source, const std::string& destination,
                    std::string_view exists_text,
                    const std::function<std::string(std::string_view)>& rewrite,
                    const std::optional<FileStamp>& expected = std::nullopt);

// `move_rewritten` with the published form of the text, dated `today`.
Done move_to_published(const std::string& source, const std::string& destination,
                       std::string_view exists_text, std::string_view today,
                       const std::optional<FileStamp>& expected = std::nullopt);

// Removes what our interrupted writes left in the post folders of the project in `folder`:
// temporary files last changed more than a day ago.
void remove_stale_post_temporaries(const std::string& folder, const ProjectConfig& config);

// A post moved to the trash, with its sidecar when it had one.
struct TrashedPost {
  TrashedFile post;
  std::optional<TrashedFile> sidecar;

  bool operator==(const TrashedPost&) const = default;
};

// Moves the post at `path` to the trash; with `SidecarRule::NameTaken` its sidecar goes
// along. Either both go or, on failure, neither.
Result<TrashedPost> trash_post(const std::string& path, SidecarRule rule,
                               const Environment& environment);

// Puts a trashed post back in its folder, under its old name or, when that is taken, the
// next free one (its sidecar following it). Returns the path it now has.
Result<std::string> restore_post(const TrashedPost& trashed);

}  // namespace quillmoor
