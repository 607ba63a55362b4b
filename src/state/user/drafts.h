#pragma once

// Unsaved editor text, kept per post while the program runs and mirrored on disk so that
// a crash or a kill loses none of it: one JSON file per draft in the user's state folder
// ($XDG_STATE_HOME/quillmoor/drafts, by default ~/.local/state/quillmoor/drafts).

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "state/disk/files.h"
#include "state/model.h"
#include "state/user/user_folders.h"

namespace quillmoor {

// Which post a draft belongs to: its project folder, workspace, language, section
// ("queue" or "published") and file name.
struct DraftKey {
  std::string project;
  AppMode workspace = AppMode::Blog;
  std::string lang;
  std::string section;
  std::string file_name;

  auto operator<=>(const DraftKey&) const = default;
};

// A draft as it is stored: its post, the folder the post's file was read from (where a
// save writes it), the text, and what the post's file held when the draft began (a save
// writes only over that; nothing when it was not known).
struct StoredDraft {
  DraftKey key;
  std::string folder;
  std::string text;
  std::optional<FileStamp> base;

  bool operator==(const StoredDraft&) const = default;
};

// The folder of the draft files; relative to the working directory without a home folder.
std::string drafts_folder(const UserFolders& folders);

// Writes the draft's file atomically, creating the folder first.
Done store_draft(const std::string& folder, const StoredDraft& draft);
// Removes the file of the draft of `key`; a file already gone is no error.
Done remove_stored_draft(const std::string& folder, const DraftKey& key);
// Every readable draft file of the folder. Files that are not drafts are left alone.
std::vector<StoredDraft> load_stored_drafts(const std::string& folder);

// The JSON text of a draft's file, and back (nothing when the text is not a draft).
std::string stored_draft_json(const StoredDraft& draft);
std::optional<StoredDraft> parse_stored_draft(std::string_view json);

}  // namespace quillmoor
