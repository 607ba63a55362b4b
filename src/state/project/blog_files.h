#pragma once

// Writing blog post files: new posts with their front matter, their social sidecars,
// publishing a queued post and deleting one. Errors carry the system's description of the
// failing file operation.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "state/disk/files.h"
#include "state/environment.h"
#include "state/local_date.h"
#include "state/model.h"
#include "state/project/post_files.h"

namespace quillmoor {

// Stores a new draft dated `today` in the language's queue folder, named after the title's
// slug (the next free name when it is taken). Returns the path of the written file.
Result<std::string> save_generated_post(const std::string& folder, std::string_view title,
                                        std::string_view description, std::string_view lang,
                                        std::string_view body, const ProjectConfig& config,
                                        std::string_view today);

// The file the model's `reply` (a whole translated post file) is kept as, the translation of
// the post file `original` into `lang` in the pair `key`: the original's front matter, every
// key of it as it was but the reply's `title` and `description`, with `lang`, `translationKey`
// and the draft status (and a `draft` flag the original has made true), then the reply's body.
// Nothing else the reply says (a publish flag, dates, addresses) is taken. A reply whose front
// matter is missing or does not read is refused: "the translation could not be read: …".
Result<std::string> translated_post_text(std::string_view original, std::string_view reply,
                                         std::string_view lang, std::string_view key);

// Stores the translation of the post file `original`, named `file_name`, as
// `translated_post_text` makes it of the model's `reply`, in the queue folder of `lang` under
// the same name (the next free one when it is taken). Returns the path of the written file.
Result<std::string> save_translated_post(const std::string& folder, std::string_view lang,
                                         std::string_view file_name, std::string_view original,
                                         std::string_view reply, std::string_view key,
                                         const ProjectConfig& config);

// Adds the pair's `key` to the front matter of the post at `path` in the project in
// `folder`, leaving the rest of the file as it is, and returns the file's text. A file that
// already carries the key is not written; with `expected`, one that no longer matches it is
// refused, as is one that leads outside the project.
Result<std::string> add_translation_key(const std::string& folder, const std::string& path,
                                        std::string_view key,
                                        const std::optional<FileStamp>& expected);

// The text of a sidecar holding `posts`.
std::string social_json(const SocialPosts& posts);

// Writes the teasers to the post's sidecar ("x.md" -> "x.social.json"), replacing it.
Done save_social_posts(const std::string& post_path, const SocialPosts& posts);

// Publishes a queued post, dated `now`, as the site's generator wants it. Our own layout
// moves it to the published folder, marked published and dated; Jekyll moves it there as
// "YYYY-MM-DD-name" with its front matter's date in the form it had; Hugo clears its draft
// flag and restamps its date where it is, or moves it like that to a published folder of its
// own. The sidecar follows a moved post. Refuses to replace a published post of the same
// name, and, with `expected`, to touch a post whose file no longer matches it. The caller
// runs the command that follows a publish.
Done publish_post(const std::string& folder, std::string_view lang, std::string_view file_name,
                  const ProjectConfig& config, const LocalTime& now,
                  const std::optional<FileStamp>& expected = std::nullopt);

// Where `publish_post` puts the queued post `file_name` of `lang` when it publishes it on
// `date`.
std::string published_path(const std::string& folder, std::string_view lang,
                           std::string_view file_name, const ProjectConfig& config,
                           std::string_view date);

// Moves a queued post and its sidecar, if any, to the trash of `environment`.
Result<TrashedPost> delete_post(const std::string& folder, std::string_view lang,
                                std::string_view file_name, const ProjectConfig& config,
                                const Environment& environment);

}  // namespace quillmoor
