// The CPU a first start spends reading a project's lists, without a cache and without the
// window:
//
//   first_read PROJECT_FOLDER [ROUNDS]
//
// Reads every list of the project ROUNDS times (1) as a first start does, with no lists'
// cache, and prints `name value` lines: listed_posts, and wall_ms, user_ms and system_ms
// per read. Wall times on a shared machine are noisy; user and system CPU are the figures to
// compare between two builds.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "state/project/project_store.h"

namespace {

double ms(const timeval& time) {
  return time.tv_sec * 1e3 + time.tv_usec / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: first_read PROJECT_FOLDER [ROUNDS]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  std::size_t listed = 0;
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) {
    const quillmoor::ProjectPosts posts = quillmoor::ProjectStore().open(folder);
    listed = 0;
    for (const auto& list : posts.blog_lists) listed += list.size();
    for (const auto& list : posts.linkedin_lists) listed += list.size();
  }
  const double wall =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  std::printf("listed_posts %zu\n", listed);
  std::printf("wall_ms %.0f\n", wall / rounds);
  std::printf("user_ms %.0f\n", (ms(after.ru_utime) - ms(before.ru_utime)) / rounds);
  std::printf("system_ms %.0f\n", (ms(after.ru_stime) - ms(before.ru_stime)) / rounds);
  return listed > 0 ? 0 : 1;
}
