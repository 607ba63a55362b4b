/*
 * Runs a translation from the button press to two files that share one key. A click copies what
 * the job needs into a TranslationRequest and starts the task, which asks for the text, saves it,
 * writes the same key into the original and only then waits for teasers. Other posts can be opened
 * and edited during the waits, so the steps work from the request's copies and look at the open
 * post and its draft again before changing them.
 */
#include "screens/blog_translation.h"

#include <fmt/format.h>

#include <utility>

#include "api/prompts.h"
#include "screens/blog_generation.h"
#include "screens/drafts.h"
#include "screens/generation_run.h"
#include "screens/project_actions.h"
#include "screens/widgets.h"
#include "state/project/blog_files.h"
#include "state/project/pairs.h"
#include "state/project/post_reader.h"
#include "state/project/project_config.h"
#include "state/site/front_matter.h"
#include "state/text/text.h"

namespace quillmoor {

namespace {

constexpr std::string_view kKeyField = "translationKey";

std::string path_of(const Post& post) {
  return join_path(post.folder, post.name_on_disk());
}

// Adds `key` to the original's file, unless the file changed since it was opened. The open
// post and its draft follow the file, so that a later save keeps the key.
Done add_key_to_original(const TranslationRequest& request, std::string_view key) {
  const AppState& state = request.state;
  const Post& original = request.original;
  const std::string path = path_of(original);
  // A save of the open post since the click left a newer stamp.
  std::optional<FileStamp> expected = opened_stamp(state.opened_post.peek(), path);
  // With no stamp remembered for this path now, the one taken at the click still guards the write.
  if (!expected) expected = request.opened;
  const Result<std::string> text = add_translation_key(request.project_folder, path, key, expected);
  if (!text) return std::unexpected(text.error());

  const std::optional<Post>& open = state.selected_post.peek();
  // Another post may be open by now; then only the file and the draft change, and the selection is
  // left alone.
  if (open && path_of(*open) == path && open->raw != *text) {
    state.selected_post.update([&](std::optional<Post>& post) {
      post->raw = *text;
      post->translation_key = key;
    });
    remember_opened(state.opened_post, path);
  }
  // edit_draft measures the text against post.raw, so it has to get the post with the keyed text.
  // A draft that equals the new file is then dropped instead of staying as an unsaved change.
  Post keyed = original;
  keyed.raw = *text;
  if (const Draft* draft = find_draft(state, original)) {
    std::string draft_text = with_front_matter_field(draft->text, kKeyField, key);
    if (draft_text != draft->text) edit_draft(state, keyed, std::move(draft_text));
    // The key is the program's own change: the draft now begins from the keyed file.
    if (const auto after = stamp_file(path); after && expected)
      rebase_draft(state, draft_key(state, keyed), *expected, *after);
  }
  return {};
}

// Steps between raising and clearing the busy flag. Returns early on a failure that leaves
// nothing new to list.
Task<void> translate_and_store(const TranslationRequest& request, const GenerationCells& cells) {
  const ProjectConfig cfg = load_project_config(request.project_folder);
  const Post& original = request.original;

  const RequestResult<std::string> text =
      co_await translate_post(request.llm, cfg.system_prompt, original.raw, request.lang);
  if (!text) {
    report_failed_request(request.state, request.llm.provider, *request.notifier, cells.status_msg,
                          text.error());
    co_return;
  }

  cells.status_msg.set("Saving…");
  // Worked out once, because the pair is matched by both files holding the same key.
  const std::string key = translation_key(original);
  const Result<std::string> path = save_translated_post(
      request.project_folder, request.lang, original.file_name, original.raw, *text, key, cfg);
  if (!path) {
    cells.status_msg.set("Error: " + path.error().text);
    request.notifier->notify_unfocused(kGenerationFailed);
    co_return;
  }
  // Right after the translation, before any wait: the pair is never left half made.
  const Done keyed = add_key_to_original(request, key);

  const FolderBounds within(request.project_folder);
  // When the new file cannot be read back, the original's title and description stand in for it
  // below.
  const std::optional<Post> translated = read_post(*path, {}, &within);
  const std::string title = translated ? translated->title : original.title;
  std::string status =
      fmt::format("Translated to {}: {}", to_upper(request.lang), path_file_name(*path));
  // The translation is already stored here, so failed teasers only add a remark to the status and
  // do not end the task.
  if (cfg.social_enabled) {
    const Done social = co_await add_social_posts(
        request.llm, request.state, cells.status_msg, cfg, title,
        translated ? translated->description : original.description, request.lang, *path);
    if (!social) status += fmt::format(" (social failed: {})", social.error().text);
  }
  follow_files(request.state, request.project_folder, {*path, path_of(original)});
  // If the key could not be added, the translated file stays and the status line shows that error;
  // the notice with the result is given only when both files are done.
  cells.status_msg.set(keyed ? status : "Error: " + keyed.error().text);
  if (keyed)
    report(request.state, open_outcome(request.state, status, request.project_folder, *path,
                                       request.lang, request.list_lang));
  request.notifier->notify_unfocused(post_ready(title));
}

void start_translation(const AppState& state, const TranslationCells& cells, const Post& post,
                       const std::string& source) {
  TranslationRequest request{
      .project_folder = project_folder(state),
      .llm = llm_connection(*state.services, state.config.peek()),
      .notifier = &state.services->notifier,
      .state = state,
      .original = post,
      .opened = opened_stamp(state.opened_post.peek(), path_of(post)),
      .lang = std::string(other_lang(source)),
      .list_lang = cells.list_lang,
  };
  // Set before the API key check, so that a message the check leaves in the status line shows in
  // this post's preview.
  cells.original.set(path_of(post));
  if (!has_api_key(request.llm, cells.run.status_msg)) return;
  start_generation(cells.run, translate_blog_post(std::move(request), cells.run));
}

}  // namespace

// Both parameters are taken by value so that they live in this coroutine's frame, since
// translate_and_store only borrows them across its waits. Clearing the flag here covers each of
// its early returns.
Task<void> translate_blog_post(TranslationRequest request, GenerationCells cells) {
  cells.generating.set(true);
  cells.status_msg.set("Translating…");
  co_await translate_and_store(request, cells);
  cells.generating.set(false);
}

Element translate_button(const AppState& state, const TranslationCells& cells, const Post& post,
                         const std::string& source) {
  return button(".btn-small.btn-translate",
                fmt::format("Translate to {}", to_upper(other_lang(source))))
      .disabled(state.generating.get())
      .on_click([state, cells, post, source] { start_translation(state, cells, post, source); });
}

}  // namespace quillmoor
