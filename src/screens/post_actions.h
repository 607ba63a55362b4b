#pragma once

// What both workspaces do with a post's file beyond reading it: remembering what an opened
// post's file held, so that a write can tell another program's change, and the notice that
// follows a delete, with its Undo.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "screens/root_view.h"
#include "state/files.h"
#include "state/post_files.h"

namespace quillmoor {

// Remembers in `opened` what the file at `path` holds now. `shown` is the text the editor
// starts from, read with the lists: a file that already differs from it does not match
// what is remembered. Forgets when the file cannot be read.
void remember_opened(const Cell<std::optional<OpenedFile>>& opened, std::string path,
                     std::optional<std::string_view> shown = std::nullopt);

// Opens `post` in the editor and the preview (with its draft, if it has one), and remembers
// what its file holds.
void open_post(const AppState& state, const Post& post);

// Puts the file's text of the open post into the selection and the editor.
void reload_open_post(const AppState& state);

// The stamp `opened` holds for the file at `path`, if it is that file.
std::optional<FileStamp> opened_stamp(const std::optional<OpenedFile>& opened,
                                      const std::string& path);

// Reloads the lists after a delete and says what happened in the notice: the post titled
// `title` went to the trash (with an Undo that also covers the deletes before it while
// their notice still shows), or the reason it stayed.
void show_deleted(const AppState& state, std::string_view title, Result<TrashedPost> trashed);

}  // namespace quillmoor
