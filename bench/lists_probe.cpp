// What the lists of a real project folder cost, for bench/startup.sh:
//
//   lists_probe PROJECT_FOLDER CACHE_HOME
//
// CACHE_HOME is the XDG cache folder of the runs before (its lists' cache is used). Prints
// `name value` lines:
//   listed_posts     the posts of every list
//   bytes_per_post   the memory the loaded lists hold, per listed post (resident, after the
//                    read gave back what it no longer uses)
//   list_heap_per_post  the heap the lists' own records take, per listed post
//   kept_bytes_per_post the memory the lists kept from the last run hold once shown, as a
//                    start shows them, per listed post (resident)
//   whole_read_ms    one whole read of the lists through the cache, as a Refresh does
//   kept_lists_ms    the lists kept beside the cache, as a start paints them
//   check_ms         the check of every file against the cache that follows, in the
//                    background, and the number of files it found changed
//   refresh_click_ms the Refresh click on the UI thread, the views' work included
//   refresh_step_ms  the longest single step of the UI thread from the click until the
//                    lists show the new post, the swap included
// The Refresh runs through the real views on the headless host, with the program's own
// background thread. A post file is added for it and removed at the end.

#include <fmt/format.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "state/project/project_store.h"
#include "state/user/user_folders.h"
#include "support/post_files.h"
#include "support/test_app.h"

namespace quillmoor {
namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The memory the process holds, in bytes: the lists are read on several threads, whose
// heaps the allocator's own counts of the main heap leave out.
std::size_t heap_in_use() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::size_t listed(const ProjectPosts& posts) {
  std::size_t count = 0;
  for (const auto& list : posts.blog_lists) count += list.size();
  for (const auto& list : posts.linkedin_lists) count += list.size();
  return count;
}

std::size_t list_heap(const ProjectPosts& posts) {
  std::size_t bytes = 0;
  for (const auto& list : posts.blog_lists) bytes += list.heap_bytes();
  for (const auto& list : posts.linkedin_lists) bytes += list.heap_bytes();
  return bytes;
}

int probe(const std::string& folder, const std::string& cache_home) {
  const std::string cache = (std::filesystem::path(cache_home) / "quillmoor").string();
  {
    ProjectStore store(cache);
    malloc_trim(0);
    const std::size_t before = heap_in_use();
    const auto start = Clock::now();
    ProjectPosts posts = store.open(folder);
    const double read_ms = ms_since(start);
    malloc_trim(0);
    const std::size_t count = listed(posts);
    const double bytes = count ? double(heap_in_use() - before) / double(count) : 0;
    fmt::print(
        "listed_posts {}\nbytes_per_post {:.0f}\nlist_heap_per_post {:.0f}\nwhole_read_ms {:.1f}\n",
        count, bytes, count ? double(list_heap(posts)) / double(count) : 0, read_ms);
  }
  {
    ProjectStore store(cache);
    malloc_trim(0);
    const std::size_t before = heap_in_use();
    const auto start = Clock::now();
    ProjectStore::FirstLists first = store.open_first(folder);
    const double kept_ms = ms_since(start);
    malloc_trim(0);
    const std::size_t count = listed(first.posts);
    fmt::print("kept_bytes_per_post {:.0f}\n",
               count ? double(heap_in_use() - before) / double(count) : 0);
    const auto check = Clock::now();
    const auto changed = store.changed_files(folder, first.posts.config);
    fmt::print("kept_lists_ms {:.1f}\ncheck_ms {:.1f}\nchecked_files_changed {}\n", kept_ms,
               ms_since(check), changed ? std::to_string(changed->size()) : "whole read");
  }

  test::TestApp app;
  app.environment.variables["XDG_CACHE_HOME"] = cache_home;
  app.background.use_thread();
  app.store_config({.project_path = folder});
  app.start();
  const std::string label = app.text(".section-label", 0);
  const std::filesystem::path added =
      std::filesystem::path(folder) / "content/fr/queue/0-refresh-probe.md";
  std::ofstream(added) << test::post_text({.title = "Refresh probe"});

  const auto start = Clock::now();
  app.click(".btn-small", "↻");
  const double click_ms = ms_since(start);
  double step_ms = click_ms;
  while (app.text(".section-label", 0) == label && ms_since(start) < 120'000) {
    const auto step = Clock::now();
    if (app.run_one())
      step_ms = std::max(step_ms, ms_since(step));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::filesystem::remove(added);
  if (app.text(".section-label", 0) == label) {
    std::fprintf(stderr, "lists_probe: the Refresh never showed the new post\n");
    return 1;
  }
  fmt::print("refresh_click_ms {:.1f}\nrefresh_step_ms {:.1f}\n", click_ms, step_ms);
  return 0;
}

}  // namespace
}  // namespace quillmoor

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PROJECT_FOLDER CACHE_HOME\n", argv[0]);
    return 2;
  }
  return quillmoor::probe(argv[1], argv[2]);
}
