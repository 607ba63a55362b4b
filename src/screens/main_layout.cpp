#include "screens/main_layout.h"

#include <fmt/format.h>

#include <memory>
#include <string>

#include "screens/blog_panels.h"
#include "screens/follow_disk.h"
#include "screens/git_sync.h"
#include "screens/linkedin_panels.h"
#include "screens/notice.h"
#include "screens/project_actions.h"
#include "screens/project_notes.h"
#include "screens/settings_modal.h"
#include "screens/site_data.h"
#include "screens/trust_dialog.h"
#include "screens/widgets.h"
#include "state/project/project_config.h"
#include "state/user/app_config.h"
#include "state/user/recent_projects.h"

namespace quillmoor {

Element MainLayout(Scope& cx, AppState state) {
  // Named handles, not a structured binding: lambdas capture these by value.
  const Services* services = state.services;
  const Cell<AppConfig>& config = state.config;
  const Cell<bool>& show_settings = state.show_settings;
  const Cell<AppMode>& mode = state.mode;
  const Cell<bool>& light_theme = state.light_theme;
  // A start with a stored folder shows the project at once instead of empty lists until
  // the first refresh. The setup screen loads the lists before the layout appears, so
  // they are read here only when nothing is loaded yet.
  cx.effect([state] {
    if (state.posts.peek() == ProjectPosts{}) open_lists(state);
  });
  // The folder heads the setup screen's "Recent" list from now on; it cannot change while
  // the layout is shown.
  cx.effect([state] {
    if (const auto& folder = state.config.peek().project_path)
      (void)remember_recent_project(*folder, state.services->folders);
  });
  // What loading did with the project file is told once per folder, not on every reload.
  auto told = cx.cell(ProjectFileReport{});
  cx.effect([state, told] {
    const ProjectFileReport& report = state.posts.get().project_file;
    if (report == told.peek()) return;
    told.set(report);
    if (auto text = project_file_notice(report)) show_notice(state, Notice{.text = *text});
  });
  follow_disk(cx, state);
  // Site-script runs outlive the list that asked for them, until the project is closed.
  // A command the user has not yet answered for waits here, shown as the trust dialog.
  auto trust_question = cx.cell(std::optional<SiteRequest>{});
  auto site_data = cx.cell_from(
      [state, trust_question] { return std::make_shared<SiteDataQueue>(state, trust_question); });
  auto git_running = cx.cell(std::string{});
  const std::shared_ptr<GitSync> git = use_git_sync(cx, state, git_running);
  auto show_commit = cx.cell(false);

  const AppConfig& cfg = config.get();
  const std::string folder = cfg.project_path.value_or("");
  const AppMode current = mode.get();
  const bool light = light_theme.get();

  // A whole read of a large project takes a while: the window answers meanwhile.
  auto refresh = [state] { reload_lists_in_background(state); };
  auto change_folder = [config, services] {
    config.update([&](AppConfig& c) {
      c.project_path.reset();
      // A failure is logged; the folder is asked for again at the next start.
      (void)save_app_config(c, services->folders);
    });
  };
  // The root view gives the page's body the chosen theme's class.
  auto toggle_theme = [light_theme] { light_theme.set(!light_theme.peek()); };
  auto toggle_settings = [show_settings] { show_settings.set(!show_settings.peek()); };
  // The keys that switch workspaces do nothing behind the settings dialog.
  auto switch_key = [&](const char* key, AppMode target) {
    cx.on_key(key, [mode, show_settings, target] {
      if (!show_settings.peek()) mode.set(target);
    });
  };
  switch_key("Ctrl+1", AppMode::Blog);
  switch_key("Ctrl+2", AppMode::LinkedIn);
  auto tab = [&](AppMode target, std::string label) {
    return button(current == target ? ".tab.active" : ".tab", std::move(label))
        .on_click([mode, target] { mode.set(target); });
  };

  auto topbar =
      div(".topbar",
          {span(".topbar-title", "Quillmoor"),
           span(".topbar-project-name", state.posts.get().config.site_name),
           div(".mode-tabs", {tab(AppMode::Blog, "Blog"), tab(AppMode::LinkedIn, "LinkedIn")}),
           span(".topbar-path", folder),
           view(GitBar, state, git, show_commit, git_running, trust_question),
           span(".provider-badge", provider_name(cfg.provider)),
           button(".btn-small", "↻").attr("title", "Read the lists again").on_click(refresh),
           button(".btn-small.btn-danger", "Change folder").on_click(change_folder),
           button(".btn-theme", light ? "🌙" : "☀")
               .attr("title", light ? "Switch to dark mode" : "Switch to light mode")
               .on_click(toggle_theme),
           button(".btn-icon", "⚙").attr("title", "Settings").on_click(toggle_settings)});

  auto panels = current == AppMode::Blog ? view(BlogWorkspace, state, site_data.peek())
                                         : view(LinkedInWorkspace, state);

  // A question that comes while the settings dialog is open waits until it closes, so that
  // one dialog at a time holds the keyboard.
  const bool settings_open = show_settings.get();
  const std::optional<SiteRequest>& question = trust_question.get();
  return div(
      ".layout",
      {topbar, panels, settings_open ? view(SettingsModal, state) : nothing(),
       question && !settings_open ? view(TrustDialog, *question, site_data.peek()) : nothing(),
       show_commit.get() ? view(CommitDialog, state, git, show_commit) : nothing()});
}

}  // namespace quillmoor
