#pragma once

// Every action a view starts on the project's files goes through here: reading the lists,
// opening a post, saving, reloading it from disk, publishing, marking a LinkedIn post
// posted, deleting and bringing back. Each asks the project store (state/project_store.h)
// to do the file work, brings the lists up to date, and ends in `report`, so that success
// and failure reach the user the same way whatever started them.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "screens/app_state.h"
#include "state/disk/files.h"
#include "state/model.h"

namespace quillmoor {

class SiteDataQueue;

// What the user learns when an action ends: a text (nothing when empty) and, for a notice,
// its action buttons.
struct Outcome {
  std::string text;
  std::vector<NoticeAction> actions;
};

// Whether `folder` lies inside the project folder `project`, links resolved.
bool lies_in_project(std::string_view project, const std::string& folder);

// Closes the posts open in both workspaces; their drafts stay among the drafts.
void close_open_posts(const AppState& state);

// Shows how an action ended: the outcome's text, or the failure's, in `status_line` when the
// action has one, else in the notice area.
void report(const AppState& state, const Result<Outcome>& result,
            const Cell<std::string>* status_line = nullptr);

// The outcome `text` of a post written at `path` in `lang`'s queue of the project in
// `folder`, with "Open", which shows that language's list (`list_lang`) and opens the post.
Outcome open_outcome(const AppState& state, std::string text, std::string folder, std::string path,
                     std::string lang, Cell<std::string> list_lang);

// Reads the project file and every list of the open project again, away from the UI
// thread: the lists swap in when the read ends. A later read, or a change of project, drops
// its result; the files the lists followed meanwhile are followed again on it. While the
// lists shown are not whole yet, the new read shows its first rows as the first did.
void reload_lists_in_background(const AppState& state);

// Shows the lists of the open project as soon as they can be had: those kept from the last
// run, when there are some, which are then checked against the files in the background and
// patched where a file changed. Otherwise the project file at once, then the first rows of
// the lists whose first rows can be told early, and the whole lists when their read ends,
// with `AppState::progress` saying meanwhile how far it has come.
void open_lists(const AppState& state);

// More changed post files than this (a checkout, a folder copied in) are read as a whole in
// the background rather than one by one on the UI thread.
inline constexpr std::size_t kFollowedAtMost = 100;

// Follows the post files at `paths` of the project in `folder` when they are few and their
// lists can follow them; otherwise reads the lists in the background.
void follow_or_reload(const AppState& state, const std::string& folder,
                      const std::vector<std::string>& paths);

// Brings the lists up to date after the post files at `paths` of the project in `folder`
// changed, reading no other when that is enough. Nothing when `folder` is no longer the
// open project.
void follow_files(const AppState& state, const std::string& folder,
                  const std::vector<std::string>& paths);

// The file of the blog post `open` read anew, with the defaults of the list it is in; the
// copy keeps the folder `open` was read from.
std::optional<Post> reread_post(const AppState& state, const Post& open);

// Remembers in `opened` what the file at `path` holds now. `shown` is the text the editor
// starts from, read with the lists: a file that already differs from it does not match
// what is remembered. Forgets when the file cannot be read.
void remember_opened(const Cell<std::optional<OpenedFile>>& opened, std::string path,
                     std::optional<std::string_view> shown = std::nullopt);

// The stamp `opened` holds for the file at `path`, if it is that file.
std::optional<FileStamp> opened_stamp(const std::optional<OpenedFile>& opened,
                                      const std::string& path);

// Opens `post` in the editor and the preview (with its draft, if it has one), and remembers
// what its file holds. A listed post is read whole first.
void open_post(const AppState& state, const Post& post);

// Whether a save first checks that the file is still what the editor started from.
enum class SaveCheck { FileUnchanged, None };

// "Save changes": writes the editor's text of the open post over its file. The outcome goes
// to `status_line`; `conflict` says whether another program changed the file since it was
// opened (which is not overwritten unless `check` is None). The draft stays on a failure.
void save_open_post(const AppState& state, const Cell<std::string>& status_line,
                    const Cell<bool>& conflict, SaveCheck check);

// "Reload from disk": drops the open post's draft and opens its file's current text.
void reload_post_from_disk(const AppState& state, const Cell<std::string>& status_line,
                           const Cell<bool>& conflict);

// "Save teasers": writes the edited teasers of the open post over its sidecar (atomically,
// as every post is written), only while the sidecar is what the edits began from unless
// `check` is None. The outcome goes to `status_line`, and `conflict` says whether another
// program changed the sidecar since. The draft stays on a failure.
void save_open_teasers(const AppState& state, const Cell<std::string>& status_line,
                       const Cell<bool>& conflict, SaveCheck check);
// Drops the edits of the open post's teasers and shows its sidecar as it is now.
void reload_open_teasers(const AppState& state, const Cell<std::string>& status_line,
                         const Cell<bool>& conflict);

// The same for the open LinkedIn post, whose file holds `raw` as it was opened: "Save
// changes" writes its draft over the file only while the file is what the draft began from
// (unless `check` is None); "Reload from disk" drops the draft.
void save_open_linkedin(const AppState& state, const Cell<std::string>& status_line,
                        const Cell<bool>& conflict, SaveCheck check);
void reload_open_linkedin(const AppState& state, const Cell<std::string>& status_line,
                          const Cell<bool>& conflict);

// Writes the editor's text of the open post, whose file is gone, as a new file under its
// old name, never replacing a file that took it meanwhile.
void save_open_post_as_new(const AppState& state);

// Follows what other programs did to the open post's file, when it is among `changed`: a
// file removed is said, with "Save as new"; a changed one is shown at once when the post
// has no unsaved edits, and said otherwise, with "Reload".
void follow_open_post(const AppState& state, const std::set<std::string>& changed);

// Publishes the queued blog post `file_name` of `lang` (titled `title`), then asks
// `site_data` to run the project's command after a publish. A post with unsaved edits is
// asked about first ("Save and publish"). The open post follows its file, and the notice
// says what changed, with an Undo.
void publish(const AppState& state, const std::shared_ptr<SiteDataQueue>& site_data,
             const std::string& lang, const std::string& file_name, const std::string& title);

// Moves the queued LinkedIn post `file_name` of `lang` (about `topic`) to the posted ones.
void mark_posted(const AppState& state, const std::string& lang, const std::string& file_name,
                 const std::string& topic);

// Moves a queued post of `workspace` to the trash. The notice offers Undo, which also brings
// back the posts deleted before it while their notice still showed.
void delete_post(const AppState& state, AppMode workspace, const std::string& lang,
                 const std::string& file_name, const std::string& title);

}  // namespace quillmoor
