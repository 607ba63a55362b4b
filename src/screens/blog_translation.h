#pragma once

// The translation flow: the preview's "Translate to EN" (or "Translate to FR") button of a
// post that has no counterpart, and the task it starts. The task asks the model for the
// whole post file in the other language, stores it in that language's queue under the
// post's file name with the pair's `translationKey`, adds the key to the original's front
// matter, asks for the teasers when the project wants them, and reloads the lists. It runs
// as a generation does (screens/generation_run.h): one at a time, with its seconds, Cancel
// and each step in the status line of that post's preview; its result is also a notice,
// with "Open".

#include <optional>
#include <string>

#include "api/llm_client.h"
#include "core/task.h"
#include "screens/app_state.h"
#include "screens/generation_run.h"
#include "state/disk/files.h"
#include "state/model.h"
#include "ui/view.h"

namespace quillmoor {

// What one translation works from, copied at the click.
struct TranslationRequest {
  std::string project_folder;
  LlmConnection llm;
  // Says "Post ready: …" or "Generation failed" when the user is in another window.
  Notifier* notifier = nullptr;
  AppState state;
  // The post as it was opened, and what its file held then.
  Post original;
  std::optional<FileStamp> opened;
  // The language of the translation.
  Lang lang;
  // The language of the list the preview's links show, which "Open" switches.
  Cell<std::string> list_lang;
};

// What the preview keeps of the translation it started: its progress and status, the file
// of the post it translates (whose preview alone shows them), and the list's language.
struct TranslationCells {
  GenerationCells run;
  Cell<std::string> original;
  Cell<std::string> list_lang;

  bool operator==(const TranslationCells&) const = default;
};

// The button that translates `post`, listed in the language `source`, into the other one;
// disabled while a generation or translation runs. Reading `state.generating` subscribes
// the calling view.
Element translate_button(const AppState& state, const TranslationCells& cells, const Post& post,
                         const std::string& source);

// The translation task. `generating` is true from its first step to its last.
Task<void> translate_blog_post(TranslationRequest request, GenerationCells cells);

}  // namespace quillmoor
