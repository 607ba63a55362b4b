#pragma once

// The blog generation flow: the "Generate & queue" click of the blog form and the task it
// starts. The task asks the model for the post, stores it in the queue, asks for the social
// teasers when the project wants them, and reloads the lists. Each step is reported in the
// form's status line.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "api/llm_client.h"
#include "core/task.h"
#include "screens/app_state.h"
#include "screens/generation_run.h"
#include "ui/view.h"

namespace quillmoor {

// The cells of the blog form that the flow reads and writes.
struct BlogForm {
  Cell<std::string> title;
  Cell<std::string> summary;
  Cell<std::string> lang;
  Cell<std::string> status_msg;
  Cell<bool> generating;
  Cell<std::shared_ptr<Generation>> running;

  GenerationCells generation() const { return {status_msg, generating, running}; }
  // The same cells: a view given the form re-renders only when a cell it read changes.
  bool operator==(const BlogForm&) const = default;
};

// What one generation works from, copied at the click: later edits of the form or the
// settings do not reach a running generation.
struct BlogRequest {
  std::string project_folder;
  LlmConnection llm;
  // Dates the new post when it is written.
  const Clock* clock = nullptr;
  // Says "Post ready: …" or "Generation failed" when the user is in another window.
  Notifier* notifier = nullptr;
  // Where a failure's notice goes.
  AppState state;
  std::string title;
  std::string summary;
  Lang lang;
  // The language of the list, which the result's "Open" switches to the post's.
  Cell<std::string> list_lang;
};

// The click handler. Without an API key it only says so in the status line; otherwise it
// makes `generate_blog` the form's running generation (screens/generation_run.h), which
// ends at its current wait when cancelled or when the panel leaves the tree.
void start_blog_generation(const AppState& state, const BlogForm& form,
                           Cell<std::string> list_lang);

// The generation task. `generating` is true from its first step to its last.
Task<void> generate_blog(BlogRequest request, BlogForm form);

// Asks for the social teasers of the post stored at `path` and writes them beside it,
// saying so in `status_msg`. The post is `title`, about `summary`, in `lang`, and links to
// its public address on the site of `config`. Fails with why there are none. A teaser file
// that cannot be written is not reported: the post is what matters.
Task<Done> add_social_posts(const LlmConnection& llm, const AppState& state,
                            const Cell<std::string>& status_msg, const ProjectConfig& config,
                            std::string title, std::string summary, Lang lang, std::string path);

// The public address of a new post: site_url + "/" + lang + "/blog/" + the file name
// without ".md".
std::string blog_post_url(std::string_view site_url, std::string_view lang,
                          std::string_view file_name);

}  // namespace quillmoor
