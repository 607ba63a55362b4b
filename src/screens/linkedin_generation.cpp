#include "screens/linkedin_generation.h"

#include <filesystem>
#include <utility>

#include "api/prompts.h"
#include "state/app_config.h"
#include "state/linkedin_files.h"
#include "state/post_reader.h"

namespace quillmoor {

void start_linkedin_generation(Scope& cx, const LinkedInForm& form, const Cell<AppConfig>& config,
                               const Cell<ProjectPosts>& posts) {
  const AppConfig& cfg = config.peek();
  LinkedInRequest request{
      .project_folder = cfg.project_path.value_or(""),
      .provider = cfg.provider,
      .key = effective_api_key(cfg),
      .topic = form.topic.peek(),
      .angle = form.angle.peek(),
      .lang = form.lang.peek(),
  };
  if (request.key.empty()) {
    form.status_msg.set("No API key configured — open ⚙ Settings.");
    return;
  }
  cx.spawn(generate_linkedin(std::move(request), form, posts));
}

Task<void> generate_linkedin(LinkedInRequest request, LinkedInForm form, Cell<ProjectPosts> posts) {
  form.generating.set(true);
  form.status_msg.set("Generating LinkedIn post…");

  const Result<std::string> text = co_await generate_linkedin_post(
      request.provider, request.key, request.topic, request.angle, request.lang);
  if (!text) {
    form.status_msg.set("Error: " + text.error().text);
  } else if (const Result<std::string> path =
                 save_linkedin_post(request.project_folder, request.topic, request.lang, *text);
             !path) {
    form.status_msg.set("Save error: " + path.error().text);
  } else {
    form.status_msg.set("Saved: " + std::filesystem::path(*path).filename().string());
    posts.set(load_project(request.project_folder));
    form.topic.set("");
    form.angle.set("");
  }

  form.generating.set(false);
}

}  // namespace quillmoor
