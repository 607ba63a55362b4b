#pragma once

// The state the views share: cells created once by the root view and handed to the others,
// and the services start-up built.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "api/services.h"
#include "core/task.h"
#include "state/disk/files.h"
#include "state/git/git.h"
#include "state/model.h"
#include "state/project/post_files.h"
#include "state/user/drafts.h"
#include "state/user/ui_state.h"
#include "ui/view.h"

namespace quillmoor {

// One action button of a notice.
struct NoticeAction {
  std::string label;
  std::function<void()> run;
};

// What the notice area shows (screens/notice.h). Notices compare by serial, which
// `show_notice` sets: every notice shown is a new one.
struct Notice {
  std::string text;
  std::vector<NoticeAction> actions;  // at most two
  bool sticky = false;                // asks for a decision: stays until answered or replaced
  std::uint64_t serial = 0;

  bool operator==(const Notice& other) const { return serial == other.serial; }
};

// A notice's actions capture the shared state, the notice's own cell included.
template <>
inline constexpr bool detail::kReleasedWithItsView<std::optional<Notice>> = true;

// The posts the delete notice with the serial `notice_serial` can bring back.
struct DeletedPosts {
  std::vector<TrashedPost> posts;
  std::uint64_t notice_serial = 0;

  bool operator==(const DeletedPosts&) const = default;
};

// The unsaved text of one post: the folder its file was read from (where a save writes
// it), the text, whether the text is also in the draft's file on disk, and what the post's
// file held when the edits began (a save writes only over that file; nothing when it was
// not known, which a save takes for a file changed since).
struct Draft {
  std::string folder;
  std::string text;
  bool stored = false;
  std::optional<FileStamp> base;

  bool operator==(const Draft&) const = default;
};
using Drafts = std::map<DraftKey, Draft>;

// The whole read of the lists under way in the background, if any: only the latest one's
// result is wanted, and the single files the lists followed meanwhile are followed again on
// it, since the read may have seen them before they changed.
struct ListsReading {
  std::uint64_t started = 0;  // the latest read started
  bool under_way = false;     // whether its result is still wanted
  std::vector<std::string> followed;
  // The read under way when the lists shown are not yet whole: only the project file, or the
  // first rows of some lists, while `AppState::progress` says how far it has come.
  std::shared_ptr<ListsRead> early;
};

// A publish since the last commit: the post's title and the files it changed.
struct PublishedPost {
  std::string title;
  std::vector<std::string> paths;

  bool operator==(const PublishedPost&) const = default;
};

// An earlier version of a post that the preview shows in place of its text: the post's file,
// the commit, its date and the text the commit holds.
struct ShownVersion {
  std::string path;
  std::string commit;
  std::string date;
  std::string text;

  bool operator==(const ShownVersion&) const = default;
};

// The shared application state: cells created once by the root view and handed to the
// other views, and the services start-up built. `selected_post` is the post open in the
// editor as it was read; `drafts` holds the unsaved text of every post edited (the editor
// and the preview show the selected post's), and `draft_keys` only which posts have one,
// so that the lists do not re-render on every keystroke (screens/drafts.h keeps the two
// together). `generating` is true while a generation runs in either workspace. `ui` is how
// the user left the window (panel widths, chosen theme, list order), kept in its own file.
struct AppState {
  const Services* services = nullptr;
  Cell<AppConfig> config;
  Cell<ProjectPosts> posts;
  Cell<std::optional<Post>> selected_post;
  Cell<Drafts> drafts;
  Cell<std::set<DraftKey>> draft_keys;
  Cell<bool> editing;
  Cell<bool> show_settings;
  Cell<AppMode> mode;
  Cell<std::optional<LinkedInPost>> selected_linkedin;
  Cell<bool> light_theme;
  Cell<std::optional<Notice>> notice;
  // What the open blog and LinkedIn posts' files held when they were opened.
  Cell<std::optional<OpenedFile>> opened_post;
  Cell<std::optional<OpenedFile>> opened_linkedin;
  Cell<DeletedPosts> deleted;
  Cell<bool> generating;
  Cell<UiState> ui;
  // The git work tree of the project as last read; nothing outside git.
  Cell<std::optional<GitStatus>> git;
  // The publishes since the last commit made from here.
  Cell<std::vector<PublishedPost>> published;
  // The earlier version chosen in the preview's history, if any.
  Cell<std::optional<ShownVersion>> shown_version;
  // While the lists shown are not yet whole, how far their read has come.
  Cell<std::optional<ListsProgress>> progress;
  std::shared_ptr<ListsReading> reading = std::make_shared<ListsReading>();

  bool operator==(const AppState&) const = default;
};

// What the close question says while a generation runs.
inline constexpr const char* kGenerationRunning = "A post is still being generated.";

// The project folder of the configuration, "" when none is chosen.
inline std::string project_folder(const AppState& state) {
  return state.config.peek().project_path.value_or("");
}

}  // namespace quillmoor
