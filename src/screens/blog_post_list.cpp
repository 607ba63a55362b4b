/*
 * Renders the two sections of a post list, queued above published, in the language chosen by the
 * tabs, with one clickable row per post. Selection travels through cells: a row's click sets the
 * whole post, an effect reduces it to its file name, and the list marks the row by that name.
 * Publish and delete share one handler, which runs the file operation and then replaces the posts
 * cell with a fresh load of the project, so the list draws again.
 */
#include <fmt/format.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screens/panel_parts.h"
#include "screens/blog_panels.h"
#include "state/blog_files.h"
#include "state/post_reader.h"
#include "state/project_config.h"

namespace quillmoor {

namespace {

using QueueOperation = Done (*)(const std::string& folder, std::string_view lang,
                                std::string_view file_name, const ProjectConfig& config);

// Publishes or deletes a queued post, then reloads the lists. A failure changes nothing
// on screen and says nothing.
void change_queued_post(QueueOperation operation, const AppConfig& config, const std::string& lang,
                        const std::string& file_name, const Cell<ProjectPosts>& posts) {
  const std::string folder = config.project_path.value_or("");
  if (operation(folder, lang, file_name, load_project_config(folder)))
    posts.set(load_project(folder));
}

// No selected post gives no name, which matches no row.
std::optional<std::string> file_name_of(const std::optional<Post>& post) {
  if (!post) return std::nullopt;
  return post->file_name;
}

}  // namespace

Element PostItem(Scope&, Post post, Cell<AppConfig> config, Cell<ProjectPosts> posts,
                 Cell<std::optional<Post>> selected_post, Cell<std::string> list_lang,
                 bool is_selected, bool show_actions) {
  const std::string lang = list_lang.get();
  // This lambda borrows the locals around it and is called only during the render. The handler it
  // returns outlives the render, so it copies what it needs, and it peeks at the configuration at
  // the click to act on the project open then.
  auto on_queued = [&](QueueOperation operation) {
    return [operation, config, posts, lang, file_name = post.file_name] {
      change_queued_post(operation, config.peek(), lang, file_name, posts);
    };
  };

  Element actions = show_actions ? div(".post-item-actions", {
      button(".btn-micro.btn-publish", "Publish").on_click_stop(on_queued(publish_post)),
      button(".btn-micro.btn-delete", "✕").on_click_stop(on_queued(delete_post)),
  }) : nothing();

  return div(is_selected ? ".post-item.selected" : ".post-item", {
             div(".post-item-title", post.title),
             div(".post-item-date", post.date),
             std::move(actions),
         })
      .on_click([selected_post, post] { selected_post.set(post); });
}

Element PostList(Scope& cx, Cell<AppConfig> config, Cell<ProjectPosts> posts,
                 Cell<std::optional<Post>> selected_post) {
  auto lang = cx.cell("fr");
  // The rows need only the selected post's name. Keeping it in a cell of its own spares a
  // long list a render on every keystroke in the editor, which replaces the selected post.
  auto selected_name = cx.cell_from([&] { return file_name_of(selected_post.peek()); });
  // The `get` sits inside the effect, so the effect subscribes to the selected post and the list
  // does not. The first value above comes from a `peek` for the same reason.
  cx.effect(
      [selected_post, selected_name] { selected_name.set(file_name_of(selected_post.get())); });

  const ProjectPosts& all = posts.get();
  // Any value other than "fr" shows the English lists.
  const bool french = lang.get() == "fr";
  const std::vector<Post>& queue = french ? all.fr_queue : all.en_queue;
  const std::vector<Post>& published = french ? all.fr_blog : all.en_blog;
  const std::optional<std::string>& chosen = selected_name.get();

  std::vector<Element> kids;
  // The three extra places are for the tabs and the two section labels: 2 queued and 5 published
  // posts reserve 10.
  kids.reserve(queue.size() + published.size() + 3);
  auto add_rows = [&](const std::vector<Post>& list, bool queued) {
    for (const Post& post : list) {
      const bool is_selected = chosen && *chosen == post.file_name;
      // The section is part of the key, so a.md in both lists gives "queue/a.md" and
      // "published/a.md" rather than two children with one key. `queued` also decides whether the
      // row shows its buttons.
      kids.push_back(view(PostItem, post, config, posts, selected_post, lang, is_selected, queued)
                         .key((queued ? "queue/" : "published/") + post.file_name));
    }
  };

  kids.push_back(lang_tabs(lang));
  kids.push_back(div(".section-label", fmt::format("Queue ({})", queue.size())));
  add_rows(queue, true);
  kids.push_back(div(".section-label.section-label-published",
                     fmt::format("Published ({})", published.size())));
  add_rows(published, false);
  return div(".panel.panel-left", std::move(kids));
}

}  // namespace quillmoor
