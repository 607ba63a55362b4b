#include "state/project/list_cache.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "state/project/post_reader.h"
#include "state/project/project_store.h"
#include "state/site/front_matter.h"
#include "support/open_project.h"
#include "support/store_test.h"

namespace quillmoor::test {
namespace {

namespace fs = std::filesystem;

class ListCacheTest : public StoreTest {
 protected:
  // A load through a store that keeps its cache in the test's "cache" folder.
  ProjectPosts open_cached(const std::string& folder) const {
    return ProjectStore(path("cache")).open(folder);
  }

  // Writes a post and dates it an hour back: the cache keeps only files that have settled.
  void write_settled(const std::string& rel, const std::string& text) {
    write(rel, text);
    const timespec an_hour_ago{.tv_sec = ::time(nullptr) - 3600, .tv_nsec = 0};
    const timespec times[2] = {an_hour_ago, an_hour_ago};
    ASSERT_EQ(::utimensat(AT_FDCWD, path(rel).c_str(), times, 0), 0);
  }

  std::string cache_file() const {
    for (const auto& entry : fs::directory_iterator(path("cache")))
      if (entry.path().extension() == ".bin") return entry.path().string();
    return {};
  }

  // Replaces `from` with `to`, of the same length, inside the cache file.
  void rewrite_cache(const std::string& from, const std::string& to) {
    const std::string file = fs::relative(cache_file(), path()).string();
    std::string bytes = read(file);
    const auto at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, from.size(), to);
    write(file, bytes);
  }

  void write_project() {
    write_settled("blog/content/fr/queue/a.md", "---\ntitle: \"Alpha\"\nstatus: draft\n---\nBody\n");
    write_settled("blog/content/en/blog/b.md", "---\ntitle: Beta\ntags: [x, y]\n---\nBody\n");
    write_settled("blog/content/fr/linkedin/queue/l.md", "---\ntopic: Launch\n---\nThe text.\n");
    // The first load writes the project file, and says so; the loads compared come after.
    (void)test::open_project(path("blog"));
  }
};

TEST_F(ListCacheTest, ASecondLoadTakesUnchangedFilesFromTheCacheAndChangedOnesFromDisk) {
  write_project();
  const ProjectPosts first = test::open_project(path("blog"));
  EXPECT_EQ(open_cached(path("blog")), first) << "the cache changes nothing that is shown";
  ASSERT_FALSE(cache_file().empty());
  EXPECT_EQ(open_cached(path("blog")), first) << "the lists read from the cache are the same";

  // A title only the cache holds shows that the file was not read again.
  rewrite_cache("Alpha", "Omega");
  rewrite_cache("Launch", "Lunch!");
  ProjectPosts cached = open_cached(path("blog"));
  ASSERT_EQ(cached.blog("fr", Section::Queue).size(), 1u);
  EXPECT_EQ(cached.blog("fr", Section::Queue)[0].title, "Omega");
  EXPECT_EQ(cached.linkedin("fr", Section::Queue)[0].topic, "Lunch!");

  // A file changed since is read again, whatever the cache says.
  write_settled("blog/content/fr/queue/a.md", "---\ntitle: \"Alpha 2\"\nstatus: draft\n---\nBody\n");
  cached = open_cached(path("blog"));
  EXPECT_EQ(cached.blog("fr", Section::Queue)[0].title, "Alpha 2");
  // A file gone is gone from the lists.
  fs::remove(path("blog/content/en/blog/b.md"));
  EXPECT_TRUE(open_cached(path("blog")).blog("en", Section::Published).empty());
}

TEST_F(ListCacheTest, AFreshFileIsReadAgainUntilItSettles) {
  write_project();
  (void)open_cached(path("blog"));
  rewrite_cache("Alpha", "Omega");
  // Written just now: the same size and a clock that may not have moved would fool a key.
  write("blog/content/fr/queue/a.md", "---\ntitle: \"Alpha\"\nstatus: draft\n---\nBody\n");
  (void)open_cached(path("blog"));
  write("blog/content/fr/queue/a.md", "---\ntitle: \"Gamma\"\nstatus: draft\n---\nBody\n");
  EXPECT_EQ(open_cached(path("blog")).blog("fr", Section::Queue)[0].title, "Gamma");
}

TEST_F(ListCacheTest, ACacheFileThatMakesNoSenseIsIgnored) {
  write_project();
  const ProjectPosts first = open_cached(path("blog"));
  const std::string file = fs::relative(cache_file(), path()).string();
  const std::string bytes = read(file);
  for (const std::string& damaged :
       {bytes.substr(0, bytes.size() - 3), bytes.substr(0, 10), bytes + "x", std::string("\xff", 1),
        std::string()}) {
    write(file, damaged);
    EXPECT_EQ(open_cached(path("blog")), first);
  }
}

TEST_F(ListCacheTest, AValueOverTheCapIsNeverStoredAndDamagesACacheFileThatHoldsOne) {
  write_project();
  const std::string long_text(2 * kMaxFrontMatterValueSize, 'w');
  write_settled("blog/content/fr/linkedin/queue/long.md", "---\ntopic: Long\n---\n" + long_text);
  const ProjectPosts first = test::open_project(path("blog"));
  EXPECT_EQ(open_cached(path("blog")), first);
  const std::string file = fs::relative(cache_file(), path()).string();
  EXPECT_EQ(read(file).find(long_text.substr(0, 1000)), std::string::npos) << "not stored";
  EXPECT_EQ(open_cached(path("blog")), first) << "read again from its file";

  // A cache file whose record holds a longer value is damaged: nothing of it is taken.
  rewrite_cache("Alpha", "Omega");
  std::string bytes = read(file);
  const std::string body = "The text.\n";
  const auto body_size = static_cast<std::uint32_t>(body.size());
  const size_t at = bytes.find(std::string(reinterpret_cast<const char*>(&body_size), 4) + body);
  ASSERT_NE(at, std::string::npos);
  const auto longer = static_cast<std::uint32_t>(kMaxFrontMatterValueSize + 1);
  bytes.replace(at, 4 + body.size(),
                std::string(reinterpret_cast<const char*>(&longer), 4) + std::string(longer, 'v'));
  write(file, bytes);
  EXPECT_EQ(open_cached(path("blog")), first);
}

}  // namespace
}  // namespace quillmoor::test
