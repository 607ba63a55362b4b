// How long reading the git status of a project of 100,000 posts takes, off the UI thread:
// the time from asking until the row markers can appear.
//
// A work tree of 100,000 blog posts of about 600 bytes, spread over the fr/en queue and
// published folders, is generated once in a temporary folder and committed with the `git`
// program; then 100 posts are changed and 100 added. BM_GitStatus reads the status of the
// project folder as the window does, once with the index's stat data fresh and once after
// every file's time changed (the status then reads each file).

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/git_reader.h"

namespace {

namespace fs = std::filesystem;
using namespace quillmoor;

constexpr int kPosts = 100'000;

struct Project {
  fs::path root;
  Project() {
    char name[] = "/tmp/quillmoor-bench-git-XXXXXX";
    root = ::mkdtemp(name);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("GIT_CONFIG_GLOBAL", (root / ".gitconfig").c_str(), 1);
    const fs::path site = root / "site";
    const char* folders[] = {"content/fr/queue", "content/fr/blog", "content/en/queue",
                             "content/en/blog"};
    for (const char* folder : folders) fs::create_directories(site / folder);
    for (int n = 0; n < kPosts; ++n) {
      std::ofstream out(site / folders[n % 4] / ("post-" + std::to_string(n) + ".md"));
      out << "---\ntitle: \"Post " << n << "\"\ndate: \"2024-01-01\"\nstatus: \"draft\"\n---\n\n";
      for (int line = 0; line < 8; ++line)
        out << "A line of the post's body, number " << line << ".\n";
    }
    run("git init -q -b main && git -c user.name=B -c user.email=b@example.org add -A && "
        "git -c user.name=B -c user.email=b@example.org commit -q -m posts");
    for (int n = 0; n < 100; ++n) {
      std::ofstream(site / folders[n % 4] / ("post-" + std::to_string(n) + ".md"), std::ios::app)
          << "Changed.\n";
      std::ofstream(site / folders[n % 4] / ("new-" + std::to_string(n) + ".md")) << "New.\n";
    }
  }
  ~Project() { fs::remove_all(root); }
  void run(const std::string& command) const {
    const std::string line = "cd '" + (root / "site").string() + "' && " + command;
    if (std::system(line.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  }
  std::string folder() const { return (root / "site").string(); }
};

const Project& project() {
  static const Project made;
  return made;
}

void BM_GitStatus(benchmark::State& state) {
  const Project& p = project();
  if (state.range(0) == 1) {
    // Every file's time moves on: the index's stat data no longer vouches for any of them.
    p.run("find content -name '*.md' -exec touch -d '+1 hour' {} +");
  }
  std::size_t changes = 0;
  for (auto _ : state) {
    const auto status = git_status_of(p.folder());
    changes = status ? status->changes.size() : 0;
    benchmark::DoNotOptimize(changes);
  }
  state.counters["changes"] = static_cast<double>(changes);
}
BENCHMARK(BM_GitStatus)
    ->Arg(0)
    ->ArgName("all_files_touched")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_GitStatus)
    ->Arg(1)
    ->ArgName("all_files_touched")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
