#include "state/project_prefetch.h"

#include <future>
#include <malloc.h>
#include <utility>

#include "state/post_reader.h"

namespace quillmoor {

namespace {

struct Prefetch {
  std::string folder;
  // Waited for when the program ends, if nothing took it.
  std::future<ProjectPosts> posts;
};

Prefetch& prefetch() {
  static Prefetch instance;
  return instance;
}

}  // namespace

void prefetch_project(std::string folder) {
  Prefetch& started = prefetch();
  started.posts = std::async(std::launch::async, [folder] {
    ProjectPosts posts = load_project(folder);
    // What the read left free in this thread's heap goes back to the system rather than
    // staying with the process for good.
    malloc_trim(0);
    return posts;
  });
  started.folder = std::move(folder);
}

std::optional<ProjectPosts> take_prefetched_project(const std::string& folder) {
  Prefetch& started = prefetch();
  if (!started.posts.valid() || started.folder != folder) return std::nullopt;
  return started.posts.get();
}

}  // namespace quillmoor
