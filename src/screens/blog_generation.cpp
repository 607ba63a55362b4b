#include "screens/blog_generation.h"

#include <fmt/format.h>

#include <utility>

#include "api/prompts.h"
#include "state/app_config.h"
#include "state/blog_files.h"
#include "state/files.h"
#include "state/post_reader.h"
#include "state/project_config.h"

namespace quillmoor {

namespace {

// Steps between raising and clearing the busy flag. Returns early on a failure that leaves
// nothing new to list.
Task<void> generate_and_store(const BlogGeneration& job, const BlogGenerationCells& cells) {
  // Read afresh, so an edited project file takes effect on the next generation.
  const ProjectConfig cfg = load_project_config(job.project_folder);

  const Result<std::string> body = co_await generate_blog_post(
      job.provider, job.api_key, cfg.system_prompt, job.title, job.summary, job.lang);
  if (!body) {
    cells.status_msg.set("Error: " + body.error().text);
    co_return;
  }

  const Result<std::string> path =
      save_generated_post(job.project_folder, job.title, job.summary, job.lang, *body, cfg);
  if (!path) {
    cells.status_msg.set("Save error: " + path.error().text);
    co_return;
  }
  const std::string file_name(path_file_name(*path));

  if (!cfg.social_enabled) {
    cells.status_msg.set("Saved: " + file_name);
  } else {
    cells.status_msg.set("Generating social posts…");
    // Sent only now that the post file exists: the teasers link to it.
    const Result<SocialPosts> teasers =
        co_await generate_social_posts(job.provider, job.api_key, job.title, job.summary,
                                       blog_post_url(cfg.site_url, job.lang, file_name), job.lang);
    if (!teasers) {
      cells.status_msg.set(
          fmt::format("Saved: {} (social failed: {})", file_name, teasers.error().text));
    } else {
      // The post is what matters; a teaser file that cannot be written is not reported.
      (void)save_social_posts(*path, *teasers);
      cells.status_msg.set(fmt::format("Saved: {} + social posts", file_name));
    }
  }
  cells.posts.set(load_project(job.project_folder));
}

}  // namespace

std::string blog_post_url(std::string_view site_url, std::string_view lang,
                          std::string_view file_name) {
  std::string slug(file_name);
  for (auto at = slug.find(".md"); at != std::string::npos; at = slug.find(".md", at))
    slug.erase(at, 3);
  return fmt::format("{}/{}/blog/{}", site_url, lang, slug);
}

Task<void> generate_blog(BlogGeneration job, BlogGenerationCells cells) {
  cells.generating.set(true);
  cells.status_msg.set("Generating blog post…");
  co_await generate_and_store(job, cells);
  cells.generating.set(false);
}

void start_blog_generation(Scope& cx, const AppConfig& config, std::string title,
                           std::string summary, Lang lang, BlogGenerationCells cells) {
  std::string key = effective_api_key(config);
  if (key.empty()) {
    cells.status_msg.set("No API key configured — open ⚙ Settings.");
    return;
  }
  cx.spawn(generate_blog(
      BlogGeneration{
          .project_folder = config.project_path.value_or(""),
          .provider = config.provider,
          .api_key = std::move(key),
          .title = std::move(title),
          .summary = std::move(summary),
          .lang = std::move(lang),
      },
      std::move(cells)));
}

}  // namespace quillmoor
