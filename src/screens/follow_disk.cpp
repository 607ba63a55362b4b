#include "screens/follow_disk.h"

#include "screens/drafts.h"

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "screens/notice.h"
#include "screens/project_actions.h"
#include "state/disk/files.h"
#include "state/project/post_reader.h"
#include "state/project/project_config.h"
#include "state/site/post_names.h"

namespace quillmoor {

namespace {

// Changes within this time after the first one of a burst are read with it.
constexpr std::chrono::milliseconds kSettleTime{300};

// The watch of one view; its end stops the watch and a reload that is due.
struct DiskWatch {
  std::vector<std::string> folders;
  Cancel stop_watching;
  Cancel stop_timer;
  std::set<std::string> changed;  // the files changed in the burst being waited out

  DiskWatch() = default;
  DiskWatch(const DiskWatch&) = delete;
  DiskWatch& operator=(const DiskWatch&) = delete;
  ~DiskWatch() {
    if (stop_timer) stop_timer();
    if (stop_watching) stop_watching();
  }
};

}  // namespace

// Its cancels may hold handlers that capture the shared state.
template <>
inline constexpr bool detail::kReleasedWithItsView<std::shared_ptr<DiskWatch>> = true;

namespace {

std::string open_post_path(const Post& post) {
  return join_path(post.folder, post.name_on_disk());
}

// The post files a burst of `changed` paths touched: a sidecar stands for its post, and any
// other file that is not a post for nothing. Nothing when a path may be a folder, whose
// posts only a whole reload finds.
std::optional<std::vector<std::string>> changed_posts(const std::set<std::string>& changed) {
  constexpr std::string_view kSidecarEnd = ".social.json";
  std::vector<std::string> posts;
  for (const std::string& path : changed) {
    const auto extension = file_extension(path_file_name(path));
    if (extension && is_markdown_extension(*extension) && !is_directory(path)) {
      posts.push_back(path);
    } else if (path.ends_with(kSidecarEnd)) {
      posts.push_back(path.substr(0, path.size() - kSidecarEnd.size()) + ".md");
    } else if (!extension || is_directory(path)) {
      return std::nullopt;
    }
  }
  return posts;
}

// The lists brought up to date after a burst of `changed` files.
void catch_up(const AppState& state, const std::set<std::string>& changed) {
  const std::string folder = project_folder(state);
  if (const auto posts = changed_posts(changed))
    follow_or_reload(state, folder, *posts);
  else
    reload_lists_in_background(state);

  follow_open_post(state, changed);
}

}  // namespace

void follow_disk(Scope& cx, const AppState& state) {
  auto watch = cx.cell_from([] { return std::make_shared<DiskWatch>(); });
  cx.effect([&cx, state, watch] {
    std::vector<std::string> folders =
        watched_folders(state.posts.get().config, state.config.get().project_path.value_or(""));
    DiskWatch* w = watch.peek().get();
    if (folders == w->folders) return;
    if (w->stop_watching) std::exchange(w->stop_watching, {})();
    w->folders = std::move(folders);
    if (w->folders.empty()) return;
    // The watch's end stops both callbacks, so they may reach it by pointer.
    w->stop_watching =
        state.services->folder_watcher.watch(w->folders, [&cx, state, w](const std::string& path) {
          w->changed.insert(path);
          if (w->stop_timer) return;
          w->stop_timer = cx.host().start_timer(kSettleTime, [state, w] {
            w->stop_timer = {};
            catch_up(state, std::exchange(w->changed, {}));
          });
        });
  });
}

}  // namespace quillmoor
