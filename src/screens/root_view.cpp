#include "screens/root_view.h"

#include <optional>
#include <string>
#include <utility>

#include "screens/main_layout.h"
#include "screens/setup_screen.h"
#include "screens/stylesheet.h"
#include "state/app_config.h"
#include "state/model.h"

namespace quillmoor {

Task<void> detect_theme(Host& host, Cell<bool> light_theme) {
  const std::optional<bool> light = co_await Pending<std::optional<bool>>([&host](auto complete) {
    return host.eval_bool("return window.matchMedia('(prefers-color-scheme: light)').matches;",
                          std::move(complete));
  });
  if (light) light_theme.set(*light);
}

AppState create_app_state(Scope& cx) {
  // The configuration file is read once, when the cells are created.
  return AppState{
      .config = cx.cell_from(load_app_config),
      .posts = cx.cell(ProjectPosts{}),
      .selected_post = cx.cell(std::optional<Post>{}),
      .editing = cx.cell(false),
      .show_settings = cx.cell(false),
      .mode = cx.cell(AppMode::Blog),
      .selected_linkedin = cx.cell(std::optional<LinkedInPost>{}),
      .light_theme = cx.cell(false),
  };
}

Element RootView(Scope& cx) {
  return root_screens(cx, create_app_state(cx));
}

Element root_screens(Scope& cx, const AppState& state) {
  // Reads no cell, so it runs once, after the first render.
  cx.effect(
      [&cx, light_theme = state.light_theme] { cx.spawn(detect_theme(cx.host(), light_theme)); });

  const auto& [config, posts, selected_post, editing, show_settings, mode, selected_linkedin,
               light_theme] = state;
  return fragment({
      el("style", std::string(kStylesheet)),
      config.get().project_path ? view(MainLayout, config, posts, selected_post, editing,
                                       show_settings, mode, selected_linkedin, light_theme)
                                : view(SetupScreen, config, posts),
  });
}

}  // namespace quillmoor
