/*
 * Takes one blog generation from the click to a stored, listed post. The click handler copies the
 * form and settings into a request and starts a task on it; the task waits for the model's text,
 * writes the post, then waits for the teasers if the project wants them. The post is on disk
 * before the teasers are asked for, so a failure there costs only the teasers. Each step
 * overwrites the same status cell.
 */
#include "screens/blog_generation.h"

#include <fmt/format.h>

#include <utility>

#include "api/prompts.h"
#include "screens/generation_run.h"
#include "screens/project_actions.h"
#include "state/disk/files.h"
#include "state/project/blog_files.h"
#include "state/project/project_config.h"

namespace quillmoor {

namespace {

// Steps between raising and clearing the busy flag. Returns early on a failure that leaves
// nothing new to list.
Task<void> generate_and_store(const BlogRequest& request, const BlogForm& form) {
  // Read afresh, so an edited project file takes effect on the next generation.
  const ProjectConfig cfg = load_project_config(request.project_folder);

  const RequestResult<std::string> body = co_await generate_blog_post(
      request.llm, cfg.system_prompt, request.title, request.summary, request.lang);
  if (!body) {
    report_failed_request(request.state, request.llm.provider, *request.notifier, form.status_msg,
                          body.error());
    co_return;
  }

  const Result<std::string> path =
      save_generated_post(request.project_folder, request.title, request.summary, request.lang,
                          *body, cfg, request.clock->today());
  if (!path) {
    form.status_msg.set("Save error: " + path.error().text);
    request.notifier->notify_unfocused(kGenerationFailed);
    co_return;
  }
  const std::string file_name(path_file_name(*path));

  std::string said = "Saved: " + file_name;
  if (cfg.social_enabled) {
    // `said` is shown only after this wait, since add_social_posts writes its own progress to the
    // status line. A failure changes just the wording: the post is still followed and reported.
    const Done social =
        co_await add_social_posts(request.llm, request.state, form.status_msg, cfg, request.title,
                                  request.summary, request.lang, *path);
    said = social ? fmt::format("Saved: {} + social posts", file_name)
                  : fmt::format("Saved: {} (social failed: {})", file_name, social.error().text);
  }
  // Has to come before the report, which moves `said` away.
  form.status_msg.set(said);
  follow_files(request.state, request.project_folder, {*path});
  report(request.state, open_outcome(request.state, std::move(said), request.project_folder, *path,
                                     request.lang, request.list_lang));
  request.notifier->notify_unfocused(post_ready(request.title));
}

}  // namespace

// `llm`, `state`, `status_msg` and `config` are references used after the wait, so the caller must
// keep them alive until the task ends. `path` is not moved into the request because the teasers
// are saved by it afterwards.
Task<Done> add_social_posts(const LlmConnection& llm, const AppState& state,
                            const Cell<std::string>& status_msg, const ProjectConfig& config,
                            std::string title, std::string summary, Lang lang, std::string path) {
  status_msg.set("Generating social posts…");
  // Sent only once the post file exists: the teasers link to it.
  const RequestResult<SocialPosts> teasers = co_await generate_social_posts(
      llm, std::move(title), std::move(summary),
      blog_post_url(config.site_url, lang, path_file_name(path)), lang);
  if (!teasers) {
    explain_failure(state, llm.provider, teasers.error());
    co_return Done(fail(teasers.error().text));
  }
  (void)save_social_posts(path, *teasers);
  co_return Done();
}

std::string blog_post_url(std::string_view site_url, std::string_view lang,
                          std::string_view file_name) {
  std::string slug(file_name);
  // Each search resumes at the last erase, so "a.md.md" becomes "a".
  for (auto at = slug.find(".md"); at != std::string::npos; at = slug.find(".md", at))
    slug.erase(at, 3);
  return fmt::format("{}/{}/blog/{}", site_url, lang, slug);
}

Task<void> generate_blog(BlogRequest request, BlogForm form) {
  form.generating.set(true);
  form.status_msg.set("Generating blog post…");
  // Awaiting here keeps `request` and `form` alive for the references the inner task holds, and
  // brings its early returns back to the line that clears the flag.
  co_await generate_and_store(request, form);
  form.generating.set(false);
}

void start_blog_generation(const AppState& state, const BlogForm& form,
                           Cell<std::string> list_lang) {
  BlogRequest request{
      .project_folder = project_folder(state),
      .llm = llm_connection(*state.services, state.config.peek()),
      .clock = &state.services->clock,
      .notifier = &state.services->notifier,
      .state = state,
      .title = form.title.peek(),
      .summary = form.summary.peek(),
      .lang = form.lang.peek(),
      .list_lang = list_lang,
  };
  // Checked before the task is started, so a missing key never raises the busy flag.
  if (!has_api_key(request.llm, form.status_msg)) return;
  start_generation(form.generation(), generate_blog(std::move(request), form));
}

}  // namespace quillmoor
