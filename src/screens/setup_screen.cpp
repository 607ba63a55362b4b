/*
 * Draws the screen whose button starts a coroutine: it waits for the host's folder picker, opens
 * the chosen project, saves its path and sets the configuration cell last. The root view shows the
 * main layout once that cell has a project path, so the posts must be in place before.
 */
#include "screens/setup_screen.h"

#include <optional>
#include <string>
#include <utility>

#include "screens/app_state.h"
#include "state/text/text.h"
#include "state/user/app_config.h"

namespace quillmoor {

Task<void> pick_project_folder(Host& host, const Services& services, Cell<AppConfig> config,
                               Cell<ProjectPosts> posts) {
  const std::optional<std::string> chosen =
      co_await Pending<std::optional<std::string>>([&host](auto complete) {
        return host.pick_folder("Select blog project folder", std::move(complete));
      });
  if (!chosen) co_return;

  const std::string folder = to_valid_utf8(*chosen);
  posts.set(services.projects.open(folder));
  // The change is made on a copy, so the cell still holds the old configuration while the file is
  // written.
  AppConfig next = config.peek();
  next.project_path = folder;
  // A failure is logged; the folder is asked for again at the next start.
  (void)save_app_config(next, services.folders);
  // Runs even when the save failed, so the chosen folder is open for this run.
  config.set(std::move(next));
}

Element SetupScreen(Scope& cx, const Services* services, Cell<AppConfig> config,
                    Cell<ProjectPosts> posts) {
  auto open_folder = [&cx, services, config, posts] {
    cx.spawn(pick_project_folder(cx.host(), *services, config, posts));
  };
  return div(
      ".setup-screen",
      {div(".setup-card",
           {el("h1", "Quillmoor"),
            p(".setup-subtitle",
              "Select your blog project folder. You can configure the LLM provider afterwards."),
            el("p.setup-hint",
               {text("Expected structure: "), el("code", "content/{fr,en}/{queue,blog}/*.md")}),
            button(".btn-primary", "Open Project Folder").on_click(open_folder)})});
}

}  // namespace quillmoor
