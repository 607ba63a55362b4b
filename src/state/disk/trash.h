#pragma once

// The desktop's trash, laid out as freedesktop.org desktops share it in the user's
// data folder: the file moves to `Trash/files`, and a `.trashinfo` file beside it in
// `Trash/info` records where it came from and when, so a file manager can put it back too.
// The trash is found through the environment record, never the process's own.

#include <string>

#include "core/error.h"
#include "state/environment.h"

namespace quillmoor {

// A file in the trash, and where it was before.
struct TrashedFile {
  std::string original_path;
  std::string trashed_path;
  std::string info_path;

  bool operator==(const TrashedFile&) const = default;
};

// The home trash: "$XDG_DATA_HOME/Trash", else "$HOME/.local/share/Trash".
Result<std::string> home_trash_folder(const Environment& environment);

// Moves the file at `path` to the home trash. The file must be on the trash's file system;
// otherwise it stays where it is and the error says why.
Result<TrashedFile> move_to_trash(const std::string& path, const Environment& environment);

// Moves a trashed file to `destination` and forgets its trash record. Returns false, changing
// nothing, when `destination` is taken.
Result<bool> restore_from_trash(const TrashedFile& file, const std::string& destination);

}  // namespace quillmoor
