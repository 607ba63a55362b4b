#include "screens/main_layout.h"

#include <fmt/format.h>

#include <string>

#include "screens/blog_panels.h"
#include "screens/linkedin_panels.h"
#include "screens/settings_modal.h"
#include "state/app_config.h"
#include "state/post_reader.h"
#include "state/project_config.h"

namespace quillmoor {

namespace {

void reload_posts(const Cell<AppConfig>& config, const Cell<ProjectPosts>& posts) {
  posts.set(load_project(config.peek().project_path.value_or("")));
}

}  // namespace

Element MainLayout(Scope& cx, Cell<AppConfig> config, Cell<ProjectPosts> posts,
                   Cell<std::optional<Post>> selected_post, Cell<bool> editing,
                   Cell<bool> show_settings, Cell<AppMode> mode,
                   Cell<std::optional<LinkedInPost>> selected_linkedin, Cell<bool> light_theme) {
  // A start with a stored folder shows the project at once instead of empty lists until
  // the first refresh. The setup screen loads the lists before the layout appears, so
  // they are read here only when nothing is loaded yet.
  cx.effect([config, posts] {
    if (posts.peek() == ProjectPosts{}) reload_posts(config, posts);
  });

  const AppConfig& cfg = config.get();
  const std::string folder = cfg.project_path.value_or("");
  const AppMode current = mode.get();
  const bool light = light_theme.get();

  auto refresh = [config, posts] { reload_posts(config, posts); };
  auto change_folder = [config] {
    config.update([](AppConfig& c) {
      c.project_path.reset();
      save_app_config(c);
    });
  };
  // The root view gives the page's body the chosen theme's class.
  auto toggle_theme = [light_theme] { light_theme.set(!light_theme.peek()); };
  auto toggle_settings = [show_settings] { show_settings.set(!show_settings.peek()); };
  auto tab = [&](AppMode target, std::string label) {
    return button(current == target ? ".tab.active" : ".tab", std::move(label))
        .on_click([mode, target] { mode.set(target); });
  };

  auto topbar =
      div(".topbar",
          {span(".topbar-title", "Quillmoor"),
           span(".topbar-project-name", load_project_config(folder).site_name),
           div(".mode-tabs", {tab(AppMode::Blog, "Blog"), tab(AppMode::LinkedIn, "LinkedIn")}),
           span(".topbar-path", folder), span(".provider-badge", provider_name(cfg.provider)),
           button(".btn-small", "↻").on_click(refresh),
           button(".btn-small.btn-danger", "Change folder").on_click(change_folder),
           button(".btn-theme", light ? "🌙" : "☀")
               .attr("title", light ? "Switch to dark mode" : "Switch to light mode")
               .on_click(toggle_theme),
           button(".btn-icon", "⚙").attr("title", "Settings").on_click(toggle_settings)});

  auto panels = current == AppMode::Blog
                    ? div(".panels", {view(PostList, config, posts, selected_post),
                                      view(CenterPanel, config, posts, selected_post, editing),
                                      view(PreviewPanel, selected_post)})
                    : div(".panels", {view(LinkedInList, config, posts, selected_linkedin),
                                      view(LinkedInCenterPanel, config, posts),
                                      view(LinkedInPreviewPanel, selected_linkedin)});

  return div(".layout",
             {topbar, panels,
              show_settings.get() ? view(SettingsModal, config, show_settings) : nothing()});
}

}  // namespace quillmoor
