#pragma once

// The editor's drafts: the unsaved text of each post, kept in the shared state while the
// program runs (through row clicks, language, mode and folder changes), mirrored to the
// user's state folder a moment after typing stops, offered back after a crash, and asked
// about when the window closes. Every change of `AppState::drafts` goes through here, so
// `draft_keys` always names exactly the posts that have one.

#include <chrono>
#include <set>
#include <string>
#include <string_view>

#include "screens/app_state.h"
#include "state/user/drafts.h"
#include "ui/view.h"

namespace quillmoor {

// How long typing must pause before the drafts are written to disk.
inline constexpr std::chrono::milliseconds kDraftPause{1000};

// The identity of a blog post of the project `project`, listed in `lang`'s queue or
// published section.
DraftKey blog_draft_key(const std::string& project, std::string_view lang, bool queued,
                        std::string file_name);
// The identity of `post`, from the folder it was read from. A folder outside the
// project's layout stands for the section itself.
DraftKey draft_key(const AppState& state, const Post& post);

// The draft of `post`, or nothing; reading subscribes the calling view to every draft.
const Draft* find_draft(const AppState& state, const Post& post);
// What the editor shows for `post`: its draft, else the text of its file.
std::string editor_text(const AppState& state, const Post& post);

// `text` as the page's text boxes hold it, with every line ending in "\n" alone.
std::string as_typed(std::string_view text);
// What `typed` in the editor means for a file that holds `raw`: the file's own bytes when
// only its line ends differ, else the typed text with the file's "\r\n" line ends.
std::string file_text(std::string typed, std::string_view raw);

// The editor's text of `post` is now `text` (as the file would hold it, or as typed); the
// same text as the file leaves no draft.
void edit_draft(const AppState& state, const Post& post, std::string text);
// The program itself rewrote the file of the post `key` (and carried its draft along):
// a draft that began from the file as `before` now begins from it as `after`. One that
// began from another version keeps it, so that its save still finds that change.
void rebase_draft(const AppState& state, const DraftKey& key, const FileStamp& before,
                  const FileStamp& after);
// Forgets the draft of `key`, in memory and on disk.
void drop_draft(const AppState& state, const DraftKey& key);
// `text` was written to the selected post's file: it is no longer a draft, and the open
// post's text is now the file's.
void draft_saved(const AppState& state, std::string text);

// The identity of the open LinkedIn post, from the folder its file was read from; nothing
// when none is open or its folder is not one of the project's LinkedIn lists.
std::optional<DraftKey> linkedin_draft_key(const AppState& state);
// The editor's text of the open LinkedIn post is now `text`, which its file holds as `raw`;
// the same text as the file leaves no draft.
void edit_linkedin_draft(const AppState& state, std::string_view raw, std::string text);

// Which of a post's two teasers.
enum class Teaser { LinkedIn, X };
// The identity of the teasers of `post`: the draft of its sidecar file.
DraftKey teasers_draft_key(const AppState& state, const Post& post);
// The teasers the preview shows for `post`: their draft, else its sidecar's. Reading
// subscribes the calling view to every draft.
std::optional<SocialPosts> shown_teasers(const AppState& state, const Post& post);
// The teaser `which` of `post` now reads `text`; the teasers of its sidecar leave no draft.
void edit_teaser(const AppState& state, const Post& post, Teaser which, std::string text);

// The drafts stored by earlier runs, as the shared state holds them.
Drafts load_drafts(const UserFolders& folders);
std::set<DraftKey> keys_of(const Drafts& drafts);

// Renders nothing; for as long as the application runs it writes the drafts a pause after
// the last change, offers drafts whose post file is gone (as a sticky notice), and asks
// before the window closes with unsaved drafts.
Element DraftKeeper(Scope& cx, AppState state);

}  // namespace quillmoor
