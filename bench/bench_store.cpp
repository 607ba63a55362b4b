// Cost of loading a large project, against the floor of merely reading its files.
//
// A project of 10,000 blog posts of about 4 KB (half with social sidecars, spread over the
// fr/en queue and published folders) and 2,000 LinkedIn posts is generated once in a
// temporary folder. BM_LoadProject opens it through a project store without a cache;
// BM_ReadAllFiles only reads every file of the tree into memory. The ratio of the two is printed at
// the end.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "state/project/list_cache.h"
#include "state/project/post_reader.h"
#include "state/project/project_store.h"
#include "state/site/front_matter.h"

namespace {

namespace fs = std::filesystem;
using namespace quillmoor;

// How many posts a workspace's lists hold, over both languages and sections.
std::size_t count(const ProjectPosts& posts, AppMode workspace) {
  std::size_t total = 0;
  for (const char* lang : kListLanguages)
    for (const Section section : {Section::Queue, Section::Published})
      total += workspace == AppMode::Blog ? posts.blog(lang, section).size()
                                          : posts.linkedin(lang, section).size();
  return total;
}

constexpr int kBlogPosts = 10000;
constexpr int kLinkedInPosts = 2000;

const char* const kParagraph =
    "Changer de carrière à quarante ans n'est pas une crise : c'est souvent une correction de "
    "trajectoire. Les théories de l'adéquation personne-environnement montrent que l'écart "
    "entre ce que l'on fait et ce qui nous anime se creuse lentement, puis d'un coup. "
    "Most people notice it first in small things: the meetings that drain them, the tasks "
    "they postpone, the colleagues whose work they quietly envy.\n\n";

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string blog_post(int n, const char* lang, const char* status) {
  std::string text = "---\ntitle: \"Post numéro " + std::to_string(n) +
                     " : réorienter sa carrière\"\n"
                     "description: \"Un angle concret sur la reconversion\"\n"
                     "date: \"2024-" +
                     std::to_string(1 + n % 12) + "-" + std::to_string(10 + n % 18) +
                     "\"\nauthor: \"Plenvo Team\"\n"
                     "tags: [\"carrière\", \"développement-professionnel\"]\n"
                     "lang: \"" +
                     lang + "\"\nstatus: \"" + status + "\"\n---\n\n# Post " + std::to_string(n) +
                     "\n\n";
  while (text.size() < 4000) text += kParagraph;
  return text;
}

std::string linkedin_post(int n, const char* lang) {
  std::string text = "---\ntopic: \"Mergelo — revue de code n°" + std::to_string(n) +
                     "\"\ndate: \"2025-0" + std::to_string(1 + n % 9) + "-1" +
                     std::to_string(n % 10) + "\"\nlang: \"" + lang +
                     "\"\nstatus: \"draft\"\n---\n\n";
  while (text.size() < 1200) text += kParagraph;
  return text;
}

class Project {
 public:
  Project() {
    std::string pattern = (fs::temp_directory_path() / "quillmoor-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    m_root = pattern;
    const char* langs[] = {"fr", "en"};
    const char* kinds[] = {"queue", "blog"};
    for (const char* lang : langs) {
      for (const char* kind : kinds) fs::create_directories(m_root / "content" / lang / kind);
      fs::create_directories(m_root / "content" / lang / "linkedin" / "queue");
      fs::create_directories(m_root / "content" / lang / "linkedin" / "published");
    }
    for (int n = 0; n < kBlogPosts; ++n) {
      const char* lang = langs[n % 2];
      const char* kind = kinds[(n / 2) % 2];
      const fs::path folder = m_root / "content" / lang / kind;
      const std::string name = "post-" + std::to_string(n);
      write_file(folder / (name + ".md"),
                 blog_post(n, lang, kind == std::string("blog") ? "published" : "draft"));
      if (n % 4 < 2)
        write_file(folder / (name + ".social.json"),
                   "{\n  \"linkedin\": \"Teaser LinkedIn du post " + std::to_string(n) +
                       " — à lire.\",\n  \"twitter\": \"Teaser X n°" + std::to_string(n) + "\"\n}");
    }
    for (int n = 0; n < kLinkedInPosts; ++n) {
      const char* lang = langs[n % 2];
      const char* kind = (n / 2) % 2 ? "published" : "queue";
      write_file(
          m_root / "content" / lang / "linkedin" / kind / ("linkedin-" + std::to_string(n) + ".md"),
          linkedin_post(n, lang));
    }
    // The first load detects the layout and writes the project file; later ones read it.
    const ProjectPosts posts = ProjectStore().open(folder());
    std::printf("project: %zu blog posts, %zu LinkedIn posts in %s\n", count(posts, AppMode::Blog),
                count(posts, AppMode::LinkedIn), folder().c_str());
  }
  ~Project() {
    std::error_code ec;
    fs::remove_all(m_root, ec);
  }
  std::string folder() const { return m_root.string(); }

 private:
  fs::path m_root;
};

Project& project() {
  static Project instance;
  return instance;
}

// The floor: every file of the tree read into memory with one open, one fstat and one read
// each, and nothing else.
void read_tree(int dir_fd, std::vector<std::string>& out) {
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    const int fd = ::openat(::dirfd(dir), name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    ::fstat(fd, &st);
    if (S_ISDIR(st.st_mode)) {
      read_tree(fd, out);
      continue;
    }
    std::string text;
    text.resize_and_overwrite(static_cast<size_t>(st.st_size), [&](char* buf, size_t size) {
      const ssize_t got = ::read(fd, buf, size);
      return got < 0 ? 0 : static_cast<size_t>(got);
    });
    out.push_back(std::move(text));
    ::close(fd);
  }
  ::closedir(dir);
}

void BM_ReadAllFiles(benchmark::State& state) {
  const std::string folder = project().folder();
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<std::string> files;
    files.reserve(kBlogPosts * 2);
    read_tree(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), files);
    bytes = 0;
    for (const auto& file : files) bytes += file.size();
    benchmark::DoNotOptimize(files.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReadAllFiles)->Unit(benchmark::kMillisecond);

void BM_LoadProject(benchmark::State& state) {
  const std::string folder = project().folder();
  for (auto _ : state) {
    ProjectPosts posts = ProjectStore().open(folder);
    benchmark::DoNotOptimize(posts.blog("fr", Section::Queue).size());
  }
}
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond);

// A second load through the lists' cache: every file is looked at, none is read.
void BM_LoadProjectCached(benchmark::State& state) {
  const std::string folder = project().folder();
  const std::string cache = folder + "-cache";
  ProjectStore store(cache);
  // The cache leaves out files changed in the last two seconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  (void)store.open(folder);
  for (auto _ : state) {
    ProjectPosts posts = store.open(folder);
    benchmark::DoNotOptimize(posts.blog("fr", Section::Queue).size());
  }
  std::error_code ec;
  fs::remove_all(cache, ec);
}
BENCHMARK(BM_LoadProjectCached)->Unit(benchmark::kMillisecond);

// The front matter of every post taken apart and its listed values read, from memory: the
// part of a load that is neither the file system nor the lists, measured without their noise.
// Argument 0: the posts as they are, with a flow list of tags, which the quick reader of
// simple YAML takes; 1: plain `key: value` lines only (no tag list); 2: the tags as a block
// list, which only yaml-cpp reads.
void BM_ReadFrontMatter(benchmark::State& state) {
  std::vector<std::string> texts;
  for (int n = 0; n < kBlogPosts; ++n) {
    std::string text = blog_post(n, n % 2 ? "en" : "fr", "draft");
    if (state.range(0) > 0) {
      const size_t tags = text.find("tags:");
      const std::string_view block = "tags:\n  - carrière\n  - développement-professionnel\n";
      text.replace(tags, text.find('\n', tags) + 1 - tags, state.range(0) == 2 ? block : "");
    }
    texts.push_back(std::move(text));
  }
  constexpr std::array<std::string_view, 8> kKeys{
      "title", "description", "translationKey", "draft", "tags", "date", "lang", "status"};
  for (auto _ : state) {
    for (const std::string& text : texts) {
      auto values = front_matter_values(find_front_matter(text), kKeys);
      benchmark::DoNotOptimize(values.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_ReadFrontMatter)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of each benchmark for the closing ratio: the median when
// the run is repeated (--benchmark_repetitions), else the single measurement.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  struct Times {
    double real = 0;
    double cpu = 0;
  };

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const std::string& name = run.run_name.function_name;
      if (median || (run.run_type == Run::RT_Iteration && !m_medians.contains(name))) {
        m_times[name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        if (median) m_medians.insert(name);
      }
    }
  }

  std::map<std::string, Times> m_times;
  std::set<std::string> m_medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  project();
  std::fflush(stdout);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto load = reporter.m_times.find("BM_LoadProject");
  const auto floor = reporter.m_times.find("BM_ReadAllFiles");
  if (load != reporter.m_times.end() && floor != reporter.m_times.end() && floor->second.real > 0 &&
      floor->second.cpu > 0) {
    std::printf(
        "opening the project: %.1f ms, reading all files: %.1f ms, ratio %.2f (goal <= 1.5)\n",
        load->second.real, floor->second.real, load->second.real / floor->second.real);
    std::printf("CPU time: %.1f ms / %.1f ms, ratio %.2f\n", load->second.cpu, floor->second.cpu,
                load->second.cpu / floor->second.cpu);
  }
  benchmark::Shutdown();
  return 0;
}
