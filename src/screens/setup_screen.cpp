#include "screens/setup_screen.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "screens/app_state.h"
#include "state/disk/files.h"
#include "state/text/text.h"
#include "state/user/app_config.h"
#include "state/user/recent_projects.h"

namespace quillmoor {
namespace {

// A folder of the "Recent" list, and whether it is still there when the screen appears.
struct RecentFolder {
  std::string path;
  bool exists = true;

  bool operator==(const RecentFolder&) const = default;
};

std::vector<RecentFolder> recent_folders(const UserFolders& folders) {
  std::vector<RecentFolder> recent;
  for (std::string& path : load_recent_projects(folders)) {
    const bool exists = is_directory(path);
    recent.push_back({.path = std::move(path), .exists = exists});
  }
  return recent;
}

// Stores the folder in the configuration (file and cell), which replaces this screen with
// the main layout; with no lists in `posts`, it shows them as their read goes.
void open_project_folder(const Services& services, const Cell<AppConfig>& config,
                         const Cell<ProjectPosts>& posts, std::string folder) {
  posts.set(ProjectPosts{});
  AppConfig next = config.peek();
  next.project_path = std::move(folder);
  // A failure is logged; the folder is asked for again at the next start.
  (void)save_app_config(next, services.folders);
  config.set(std::move(next));
}

// The "Recent" list: one button per folder, the newest first. A folder that no longer
// exists stays listed, marked and disabled, for a disk that is only unplugged.
Element recent_list(const Services* services, const Cell<AppConfig>& config,
                    const Cell<ProjectPosts>& posts,
                    const Cell<std::vector<RecentFolder>>& recent) {
  const std::vector<RecentFolder>& folders = recent.get();
  if (folders.empty()) return nothing();
  std::vector<Element> rows;
  rows.reserve(folders.size());
  for (const RecentFolder& folder : folders) {
    auto open = [services, config, posts, recent, path = folder.path] {
      // The folder may have gone since the screen appeared.
      if (!is_directory(path)) {
        recent.set(recent_folders(services->folders));
        return;
      }
      open_project_folder(*services, config, posts, path);
    };
    rows.push_back(
        el("li", {el(folder.exists ? "button.recent-project" : "button.recent-project.missing",
                     {span(".recent-project-path", folder.path),
                      folder.exists ? nothing() : span(".recent-project-note", "not found")})
                      .attr("title", folder.exists ? folder.path : "This folder no longer exists")
                      .disabled(!folder.exists)
                      .on_click(open)}));
  }
  return div(".setup-recent",
             {p(".setup-recent-label", "Recent"), el("ul.setup-recent-list", std::move(rows))});
}

}  // namespace

Task<void> pick_project_folder(Host& host, const Services& services, Cell<AppConfig> config,
                               Cell<ProjectPosts> posts) {
  const std::optional<std::string> chosen =
      co_await Pending<std::optional<std::string>>([&host](auto complete) {
        return host.pick_folder("Select blog project folder", std::move(complete));
      });
  if (!chosen) co_return;
  open_project_folder(services, config, posts, to_valid_utf8(*chosen));
}

Element SetupScreen(Scope& cx, const Services* services, Cell<AppConfig> config,
                    Cell<ProjectPosts> posts) {
  auto recent = cx.cell_from([services] { return recent_folders(services->folders); });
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
            p(".setup-hint", "A Hugo or Jekyll site folder works too."),
            button(".btn-primary", "Open Project Folder").on_click(open_folder),
            recent_list(services, config, posts, recent)})});
}

}  // namespace quillmoor
