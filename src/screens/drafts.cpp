/*
 * Keeps unsaved text in state.drafts, keyed by project, workspace, language, section and file
 * name, until it is saved, discarded or equal to the file again. An edit marks its draft as not
 * stored; DraftKeeper notices that and writes it to the drafts folder after a pause, so that it
 * can be offered again if its post file is gone. Each draft also carries a base, the stamp of the
 * file it began from, which a save compares with the file on disk. state.draft_keys repeats the
 * map's keys, so code that adds or removes a draft has to change both.
 */
#include "screens/drafts.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "screens/app_state.h"
#include "screens/blog_panels.h"
#include "screens/clipboard.h"
#include "screens/notice.h"
#include "screens/project_actions.h"
#include "state/disk/files.h"
#include "state/project/blog_files.h"
#include "state/project/post_reader.h"
#include "state/project/project_config.h"
#include "state/site/post_names.h"
#include "ui/timer.h"

namespace quillmoor {
namespace {

// Both strings go into keys that are stored with the drafts, so with other values a draft loaded
// from disk would no longer match the key built here for its post.
constexpr const char* kQueueSection = "queue";
constexpr const char* kPublishedSection = "published";

std::string drafts_folder_of(const AppState& state) {
  return drafts_folder(state.services->folders);
}

// Writes every draft that is not on disk yet. One that cannot be written is tried again
// after the next change; the one in memory stays either way.
void store_drafts(const AppState& state) {
  const std::string folder = drafts_folder_of(state);
  state.drafts.update([&](Drafts& drafts) {
    for (auto& [key, draft] : drafts) {
      if (draft.stored) continue;
      draft.stored =
          store_draft(folder,
                      {.key = key, .folder = draft.folder, .text = draft.text, .base = draft.base})
              .has_value();
    }
  });
}

// Each change starts its own wait with its own number. If changes 5, 6 and 7 come within one
// pause, the waits holding 5 and 6 find the counter at 7 and do nothing, and the last one writes
// all three.
Task<void> store_after_pause(Host& host, AppState state, Cell<std::uint64_t> changes,
                             std::uint64_t change) {
  co_await sleep_for(host, kDraftPause);
  if (changes.peek() == change) store_drafts(state);
}

// Shows the first draft after `after` whose post file is gone, as a notice that asks what
// to do with it; its answer shows the next one.
void offer_recovered(Host& host, const AppState& state, const std::string& project,
                     std::optional<DraftKey> after) {
  const Drafts& drafts = state.drafts.peek();
  // upper_bound starts strictly behind `after` and does not need that key to exist, so the walk
  // goes on correctly when the answer has just dropped that draft.
  for (auto it = after ? drafts.upper_bound(*after) : drafts.begin(); it != drafts.end(); ++it) {
    // Named references, not a structured binding: the lambdas below capture them.
    const DraftKey& key = it->first;
    const Draft& draft = it->second;
    if (key.project != project || path_exists(join_path(draft.folder, key.file_name))) continue;
    auto next = [&host, state, project, key] { offer_recovered(host, state, project, key); };
    show_notice(state, Notice{.text = fmt::format("Recovered draft: {}", key.file_name),
                              .actions = {{"Copy text",
                                           [&host, text = draft.text, next] {
                                             copy_to_clipboard(host, text);
                                             next();
                                           }},
                                          {"Discard",
                                           [state, key, next] {
                                             drop_draft(state, key);
                                             next();
                                           }}},
                              .sticky = true});
    return;
  }
}

// Writes every draft over its post's file, unless that file changed since the draft began
// or lies outside the draft's project. Returns the file names not written because their
// file changed; those, and the drafts that could not be written, stay drafts, on disk, to
// be offered at the next start.
std::vector<std::string> save_all_drafts(const AppState& state) {
  // A copy, because draft_saved and drop_draft erase from the map in the cell while this loop
  // runs.
  const Drafts drafts = state.drafts.peek();
  const std::optional<Post>& open = state.selected_post.peek();
  const std::optional<DraftKey> open_key =
      open ? std::optional(draft_key(state, *open)) : std::nullopt;
  std::vector<std::string> changed;
  for (const auto& [key, draft] : drafts) {
    if (!lies_in_project(key.project, draft.folder)) continue;
    // Without a base there is no way to tell whether the file changed, so the draft counts as
    // changed and is not written.
    if (!draft.base) {
      changed.push_back(key.file_name);
      continue;
    }
    Post target;
    target.folder = draft.folder;
    target.file_name = key.file_name;
    const Result<std::string> saved =
        state.services->projects.save_post(key.project, target, draft.text, draft.base);
    if (!saved) {
      if (saved.error() == file_changed_error()) changed.push_back(key.file_name);
      continue;
    }
    // The open post also has to take over the saved text and the file's new stamp, or its next
    // edit would be compared with the old contents.
    if (key == open_key) {
      draft_saved(state, draft.text);
      remember_opened(state.opened_post, *saved);
    } else {
      drop_draft(state, key);
    }
  }
  // Drafts left over here may still be waiting for their pause, so they are put on disk before the
  // window can close.
  store_drafts(state);
  return changed;
}

void discard_all_drafts(const AppState& state) {
  // keys_of returns a separate set, so drop_draft can erase from the map during the loop.
  for (const DraftKey& key : keys_of(state.drafts.peek())) drop_draft(state, key);
}

std::optional<std::string> unsaved_reason(const Drafts& drafts) {
  if (drafts.empty()) return std::nullopt;
  if (drafts.size() == 1) return "One post has unsaved changes.";
  return fmt::format("{} posts have unsaved changes.", drafts.size());
}

}  // namespace

DraftKey blog_draft_key(const std::string& project, std::string_view lang, bool queued,
                        std::string file_name) {
  return {.project = project,
          .workspace = AppMode::Blog,
          .lang = std::string(lang),
          .section = queued ? kQueueSection : kPublishedSection,
          .file_name = std::move(file_name)};
}

// A post in one of the blog's lists is keyed by language and list. One outside them uses its
// folder as the section, so that equal file names in two folders do not share a draft.
DraftKey draft_key(const AppState& state, const Post& post) {
  const std::string project = project_folder(state);
  if (const auto section = blog_section_of(state.posts.peek().config, project, post))
    return blog_draft_key(project, section->lang, section->queued, post.file_name);
  return {.project = project,
          .workspace = AppMode::Blog,
          .lang = post.lang,
          .section = post.folder,
          .file_name = post.file_name};
}

// The pointer leads into the map in the cell, so use it before the next change of the drafts.
// Reading with get() also subscribes the calling view.
const Draft* find_draft(const AppState& state, const Post& post) {
  const Drafts& drafts = state.drafts.get();
  const auto it = drafts.find(draft_key(state, post));
  return it == drafts.end() ? nullptr : &it->second;
}

std::string editor_text(const AppState& state, const Post& post) {
  const Draft* draft = find_draft(state, post);
  return draft ? draft->text : post.raw;
}

// Gives the text with '\n' as its only line ending: "a\r\nb\rc" becomes "a\nb\nc". The '\n' after
// a '\r' is skipped, so that the pair does not turn into two lines.
std::string as_typed(std::string_view text) {
  if (text.find('\r') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

// Gives typed text the line endings of the file again. With raw "a\r\nb", typing "a\nbc" gives
// "a\r\nbc". In a file that mixes endings, an edit turns each '\n' of the typed text into "\r\n",
// as long as raw holds at least one such pair.
std::string file_text(std::string typed, std::string_view raw) {
  if (typed == raw || raw.find('\r') == std::string_view::npos) return typed;
  // Text that differs only in its line endings is no edit; returning raw byte for byte lets
  // edit_draft see that nothing changed.
  if (as_typed(raw) == typed) return std::string(raw);
  if (typed.find('\r') != std::string::npos || raw.find("\r\n") == std::string_view::npos)
    return typed;
  std::string out;
  out.reserve(typed.size() + typed.size() / 16);
  for (const char c : typed) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void edit_draft(const AppState& state, const Post& post, std::string text) {
  text = file_text(std::move(text), post.raw);
  const DraftKey key = draft_key(state, post);
  // Typing back to the file's contents ends the draft, so the post no longer counts as unsaved.
  // The line endings must be restored first for this comparison to hold.
  if (text == post.raw) return drop_draft(state, key);
  state.drafts.update([&](Drafts& drafts) {
    // The draft's first change takes what the file held when it was opened; later ones keep it.
    const auto it = drafts.find(key);
    std::optional<FileStamp> base =
        it != drafts.end()
            ? it->second.base
            : opened_stamp(state.opened_post.peek(), join_path(post.folder, post.name_on_disk()));
    drafts[key] = Draft{
        .folder = post.folder, .text = std::move(text), .stored = false, .base = std::move(base)};
  });
  // Changed only for a new key, so that readers of the key set are not updated at each keystroke.
  if (!state.draft_keys.peek().contains(key))
    state.draft_keys.update([&](std::set<DraftKey>& keys) { keys.insert(key); });
}

// Moves a draft to a new file version that the program wrote itself. If the base is not `before`,
// the draft began from some other contents, and moving it would hide that change from the next
// save.
void rebase_draft(const AppState& state, const DraftKey& key, const FileStamp& before,
                  const FileStamp& after) {
  const auto it = state.drafts.peek().find(key);
  if (it == state.drafts.peek().end() || it->second.base != before) return;
  state.drafts.update([&](Drafts& drafts) {
    Draft& draft = drafts[key];
    draft.base = after;
    draft.stored = false;
  });
}

// `key` must not refer into state.drafts or state.draft_keys, because it is used again after both
// erases.
void drop_draft(const AppState& state, const DraftKey& key) {
  if (!state.drafts.peek().contains(key)) return;
  state.drafts.update([&](Drafts& drafts) { drafts.erase(key); });
  state.draft_keys.update([&](std::set<DraftKey>& keys) { keys.erase(key); });
  (void)remove_stored_draft(drafts_folder_of(state), key);
}

// `text` is taken by value, since it may come from the very draft that is erased here. With the
// draft gone and raw set to the saved text, editor_text returns the same text as before.
void draft_saved(const AppState& state, std::string text) {
  const std::optional<Post>& open = state.selected_post.peek();
  if (!open) return;
  drop_draft(state, draft_key(state, *open));
  state.selected_post.update([&](std::optional<Post>& post) { post->raw = std::move(text); });
}

// The opened file's folder decides the key: it is compared with the queue and published folders of
// each list language. A file in none of them has no key, and edit_linkedin_draft then keeps no
// draft for it.
std::optional<DraftKey> linkedin_draft_key(const AppState& state) {
  const std::optional<OpenedFile>& opened = state.opened_linkedin.peek();
  if (!opened || !state.selected_linkedin.peek()) return std::nullopt;
  const std::string project = project_folder(state);
  const std::string_view folder = path_parent(opened->path);
  for (const char* lang : kListLanguages) {
    const PostFolders lists = linkedin_dirs(project, lang);
    const bool queued = folder == lists.queue;
    if (!queued && folder != lists.published) continue;
    return DraftKey{.project = project,
                    .workspace = AppMode::LinkedIn,
                    .lang = lang,
                    .section = queued ? kQueueSection : kPublishedSection,
                    .file_name = std::string(path_file_name(opened->path))};
  }
  return std::nullopt;
}

void edit_linkedin_draft(const AppState& state, std::string_view raw, std::string text) {
  const std::optional<DraftKey> key = linkedin_draft_key(state);
  if (!key) return;
  text = file_text(std::move(text), raw);
  if (text == raw) return drop_draft(state, *key);
  state.drafts.update([&](Drafts& drafts) {
    const auto it = drafts.find(*key);
    // A key exists only while opened_linkedin is set, which is why it can be dereferenced here and
    // below.
    std::optional<FileStamp> base =
        it != drafts.end() ? it->second.base : std::optional(state.opened_linkedin.peek()->stamp);
    drafts[*key] = Draft{.folder = std::string(path_parent(state.opened_linkedin.peek()->path)),
                         .text = std::move(text),
                         .stored = false,
                         .base = std::move(base)};
  });
  if (!state.draft_keys.peek().contains(*key))
    state.draft_keys.update([&](std::set<DraftKey>& keys) { keys.insert(*key); });
}

// Differs from the post's own key only in the file name, so a post and its teasers can be edited,
// saved and dropped apart from each other.
DraftKey teasers_draft_key(const AppState& state, const Post& post) {
  DraftKey key = draft_key(state, post);
  key.file_name = sidecar_path(post.file_name);
  return key;
}

std::optional<SocialPosts> shown_teasers(const AppState& state, const Post& post) {
  const Drafts& drafts = state.drafts.get();
  const auto it = drafts.find(teasers_draft_key(state, post));
  if (it == drafts.end()) return post.social;
  // A draft that does not parse is passed over, and the post's own teasers show instead.
  if (auto edited = parse_social_sidecar(it->second.text)) return edited;
  return post.social;
}

void edit_teaser(const AppState& state, const Post& post, Teaser which, std::string text) {
  const DraftKey key = teasers_draft_key(state, post);
  // Starts from what is shown, so changing one teaser keeps an unsaved edit of the other.
  SocialPosts teasers = shown_teasers(state, post).value_or(SocialPosts{});
  (which == Teaser::LinkedIn ? teasers.linkedin : teasers.twitter) = std::move(text);
  if (teasers == post.social) return drop_draft(state, key);
  state.drafts.update([&](Drafts& drafts) {
    // Like a post's draft, the teasers' is written only over the sidecar they began from:
    // the one the preview showed.
    const auto it = drafts.find(key);
    std::optional<FileStamp> base;
    if (it != drafts.end()) {
      base = it->second.base;
    } else {
      const std::string path = join_path(post.folder, sidecar_path(post.name_on_disk()));
      const auto bytes = read_file(path);
      // The sidecar may have changed since the preview read it. Its stamp becomes the base only if
      // the file still holds the teasers shown; otherwise the base stays empty, and
      // save_all_drafts reports the file as changed.
      if (bytes && parse_social_sidecar(*bytes) == post.social) {
        // The file is read twice, once for its bytes and once for its stamp. Equal hashes show
        // that both saw the same contents.
        if (auto stamp = stamp_file(path); stamp && stamp->hash == content_hash(*bytes))
          base = *stamp;
      }
    }
    drafts[key] = Draft{.folder = post.folder,
                        .text = social_json(teasers),
                        .stored = false,
                        .base = std::move(base)};
  });
  if (!state.draft_keys.peek().contains(key))
    state.draft_keys.update([&](std::set<DraftKey>& keys) { keys.insert(key); });
}

// Marked as stored because they come from the disk, so DraftKeeper does not write them straight
// back.
Drafts load_drafts(const UserFolders& folders) {
  Drafts drafts;
  for (StoredDraft& stored : load_stored_drafts(drafts_folder(folders)))
    drafts[stored.key] = Draft{.folder = std::move(stored.folder),
                               .text = std::move(stored.text),
                               .stored = true,
                               .base = stored.base};
  return drafts;
}

std::set<DraftKey> keys_of(const Drafts& drafts) {
  std::set<DraftKey> keys;
  for (const auto& entry : drafts) keys.insert(entry.first);
  return keys;
}

Element DraftKeeper(Scope& cx, AppState state) {
  // Counts the changes of the drafts: a pause that a later change interrupted writes
  // nothing.
  auto changes = cx.cell(std::uint64_t{0});
  // The project whose recovered drafts were offered last.
  auto offered = cx.cell(std::string{});

  cx.effect([&cx, state, changes] {
    const Drafts& drafts = state.drafts.get();
    // This also ends the cycle: store_drafts changes the cell and runs this effect again, which
    // stops here once the drafts are all stored.
    if (std::ranges::all_of(drafts, [](const auto& entry) { return entry.second.stored; })) return;
    // Read with peek, so that the effect does not depend on the counter it sets.
    changes.set(changes.peek() + 1);
    cx.spawn(store_after_pause(cx.host(), state, changes, changes.peek()));
  });
  cx.effect([&cx, state, offered] {
    const std::string project = state.config.get().project_path.value_or("");
    // The config can change without the project changing, and the same drafts should not be
    // offered again then. Going from project A to B and back to A does offer A's again, as just
    // the last one is remembered.
    if (project.empty() || project == offered.peek()) return;
    offered.set(project);
    offer_recovered(cx.host(), state, project, std::nullopt);
  });
  cx.guard_close({
      .reason = [drafts = state.drafts] { return unsaved_reason(drafts.peek()); },
      .on_answer =
          [state](CloseChoice choice) {
            if (choice == CloseChoice::Discard) discard_all_drafts(state);
            // Writes at once, since the window may close before a running pause ends.
            if (choice == CloseChoice::Keep) store_drafts(state);
            if (choice != CloseChoice::SaveAll) return true;
            // What another program changed meanwhile is not overwritten: the window stays,
            // saying which posts are left to settle.
            const std::vector<std::string> changed = save_all_drafts(state);
            if (changed.empty()) return true;
            show_notice(state, Notice{.text = fmt::format("Not saved, changed on disk: {}",
                                                          fmt::join(changed, ", ")),
                                      .sticky = true});
            return false;
          },
  });
  return nothing();
}

}  // namespace quillmoor
