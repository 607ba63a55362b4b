#include "screens/root_view.h"

#include <optional>
#include <string>
#include <utility>

#include "screens/drafts.h"
#include "screens/main_layout.h"
#include "screens/notice.h"
#include "screens/project_actions.h"
#include "screens/setup_screen.h"
#include "screens/stylesheet.h"
#include "screens/ui_state_keeper.h"
#include "state/model.h"
#include "state/user/app_config.h"

namespace quillmoor {

Task<void> detect_theme(Host& host, Cell<bool> light_theme, Cell<bool> system_light,
                        Cell<bool> theme_chosen) {
  const std::optional<bool> light = co_await Pending<std::optional<bool>>(
      [&host](auto complete) { return host.prefers_light_scheme(std::move(complete)); });
  if (!light) co_return;
  // The system's choice first, so that the change of `light_theme` is not taken for the
  // user's.
  system_light.set(*light);
  if (!theme_chosen.peek()) light_theme.set(*light);
}

Task<void> drop_selection_when_page_fails(Host& host, AppState state) {
  for (;;) {
    co_await Pending<bool>([&host](auto complete) {
      return host.when_page_fails([complete = std::move(complete)] { complete(true); });
    });
    // The selected post may be what brings the page down: the page comes back without it.
    state.editing.set(false);
    // Its draft, if any, stays among the drafts.
    state.selected_post.set(std::nullopt);
    state.selected_linkedin.set(std::nullopt);
    show_notice(state, Notice{.text = "The preview stopped working on this post."});
  }
}

AppState create_app_state(Scope& cx, const Services* services) {
  // The configuration start-up read, and the drafts and the window's layout left by an
  // earlier run, read once when the cells are created.
  auto config = cx.cell(services->config);
  auto posts = cx.cell(ProjectPosts{});
  auto selected_post = cx.cell(std::optional<Post>{});
  auto drafts = cx.cell_from([services] { return load_drafts(services->folders); });
  auto draft_keys = cx.cell_from([&drafts] { return keys_of(drafts.peek()); });
  auto ui = cx.cell_from([services] { return load_ui_state(services->folders); });
  return AppState{
      .services = services,
      .config = config,
      .posts = posts,
      .selected_post = selected_post,
      .drafts = drafts,
      .draft_keys = draft_keys,
      .editing = cx.cell(false),
      .show_settings = cx.cell(false),
      .mode = cx.cell(AppMode::Blog),
      .selected_linkedin = cx.cell(std::optional<LinkedInPost>{}),
      // The theme the user chose in an earlier run, until the system is asked.
      .light_theme = cx.cell(ui.peek().light_theme.value_or(false)),
      .notice = cx.cell(std::optional<Notice>{}),
      .opened_post = cx.cell(std::optional<OpenedFile>{}),
      .opened_linkedin = cx.cell(std::optional<OpenedFile>{}),
      .deleted = cx.cell(DeletedPosts{}),
      .generating = cx.cell(false),
      .ui = ui,
      .git = cx.cell(std::optional<GitStatus>{}),
      .published = cx.cell(std::vector<PublishedPost>{}),
      .shown_version = cx.cell(std::optional<ShownVersion>{}),
      .progress = cx.cell(std::optional<ListsProgress>{}),
  };
}

Element RootView(Scope& cx, const Services* services) {
  return root_screens(cx, create_app_state(cx, services));
}

Element root_screens(Scope& cx, const AppState& state) {
  const Cell<bool>& light_theme = state.light_theme;
  // The theme `light_theme` holds without the user's choice: its first value, then the
  // system's. The body gets a theme class only once the user has chosen one; a choice
  // stored by an earlier run counts.
  auto system_light = cx.cell_from([&] { return light_theme.peek(); });
  auto theme_chosen = cx.cell_from([&] { return state.ui.peek().light_theme.has_value(); });

  // Reads no cell, so it runs once, after the first render.
  cx.effect([&cx, state, light_theme, system_light, theme_chosen] {
    cx.spawn(detect_theme(cx.host(), light_theme, system_light, theme_chosen));
    cx.spawn(drop_selection_when_page_fails(cx.host(), state));
  });
  // The open posts belong to the project they were read from: opening another one closes
  // them, so that nothing of one project is saved into, or shown beside, another.
  auto last_project = cx.cell(std::string{});
  cx.effect([state, last_project] {
    const std::string project = state.config.get().project_path.value_or("");
    if (project.empty() || project == last_project.peek()) return;
    if (!last_project.peek().empty()) close_open_posts(state);
    last_project.set(project);
  });
  // The page may load images from the open project's folder, and from nowhere else.
  cx.effect([&host = cx.host(), config = state.config] {
    host.set_served_folder(config.get().project_path.value_or(""));
  });
  cx.effect([light_theme, system_light, theme_chosen, ui = state.ui] {
    const bool light = light_theme.get();
    if (light != system_light.peek()) theme_chosen.set(true);
    if (theme_chosen.peek()) change_ui_state(ui, [&](UiState& s) { s.light_theme = light; });
  });

  // A generation still running would be lost with the window.
  cx.guard_close({
      .reason = [generating = state.generating]() -> std::optional<std::string> {
        if (!generating.peek()) return std::nullopt;
        return std::string(kGenerationRunning);
      },
      .on_answer = [](CloseChoice) { return true; },
  });

  return fragment({
      el("style", std::string(kStylesheet)),
      state.config.get().project_path
          ? view(MainLayout, state)
          : view(SetupScreen, state.services, state.config, state.posts),
      view(NoticeArea, state.notice),
      view(DraftKeeper, state),
      view(UiStateKeeper, state),
      theme_chosen.get() ? body_class(light_theme.get() ? "light" : "dark") : nothing(),
  });
}

}  // namespace quillmoor
