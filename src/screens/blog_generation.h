#pragma once

// What happens when the user presses "Generate & queue": the key check, then a task owned
// by the center panel that asks the model for the post, stores it in the queue, asks for
// the social teasers when the project wants them, and reloads the lists. Each step is
// reported in the panel's status line.

#include <string>
#include <string_view>

#include "core/task.h"
#include "state/model.h"
#include "ui/view.h"

namespace quillmoor {

// Everything the task needs, copied when it starts: later edits of the form or the
// settings do not reach a running generation.
struct BlogGeneration {
  std::string project_folder;
  Provider provider = Provider::DeepSeek;
  std::string api_key;
  std::string title;
  std::string summary;
  Lang lang;
};

// The cells a generation reports through: the panel's own two and the shared lists.
struct BlogGenerationCells {
  Cell<std::string> status_msg;
  Cell<bool> generating;
  Cell<ProjectPosts> posts;
};

// The click handler: without an API key it only says so; otherwise it starts the
// generation as a task of the view `cx`, which abandons it when it leaves the tree.
void start_blog_generation(Scope& cx, const AppConfig& config, std::string title,
                           std::string summary, Lang lang, BlogGenerationCells cells);

// The generation itself. `generating` is true from its first step to its last.
Task<void> generate_blog(BlogGeneration job, BlogGenerationCells cells);

// The public address of a new post: site_url + "/" + lang + "/blog/" + the file name
// without ".md".
std::string blog_post_url(std::string_view site_url, std::string_view lang,
                          std::string_view file_name);

}  // namespace quillmoor
