#include "state/project/list_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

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
      if (entry.path().filename().string().starts_with("lists-")) return entry.path().string();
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
    write_settled("blog/content/fr/queue/a.md",
                  "---\ntitle: \"Alpha\"\nstatus: draft\n---\nBody\n");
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
  write_settled("blog/content/fr/queue/a.md",
                "---\ntitle: \"Alpha 2\"\nstatus: draft\n---\nBody\n");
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
  for (const std::string& damaged : {bytes.substr(0, bytes.size() - 3), bytes.substr(0, 10),
                                     bytes + "x", std::string("\xff", 1), std::string()}) {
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

// The lists with LinkedIn posts of one date in the order of their names: a whole read keeps
// the folder's listing order among them, which a read of single files cannot know.
ProjectPosts same_ties(ProjectPosts posts) {
  for (auto& list : posts.linkedin_lists) {
    std::vector<LinkedInPost> sorted = list.to_vector();
    std::ranges::stable_sort(sorted, [](const LinkedInPost& a, const LinkedInPost& b) {
      return a.date != b.date ? a.date > b.date : a.file_name < b.file_name;
    });
    list = std::move(sorted);
  }
  return posts;
}

TEST_F(ListCacheTest, TheListsKeptFromTheLastRunAndCheckedAgainstTheFilesAreAWholeLoads) {
  const std::vector<std::string> folders{
      "blog/content/fr/queue",          "blog/content/fr/blog",
      "blog/content/en/queue",          "blog/content/en/blog",
      "blog/content/fr/linkedin/queue", "blog/content/en/linkedin/published"};
  std::mt19937 random(27);
  const auto pick = [&](std::size_t count) { return std::size_t(random()) % count; };
  const auto file = [&](const std::string& folder, std::size_t i) {
    return folder + "/p" + std::to_string(i) + ".md";
  };
  // A post file of `folder`: a blog post or a LinkedIn post, titled and dated by `n`.
  const auto text = [&](const std::string& folder, int n) {
    const std::string date = "2024-0" + std::to_string(1 + n % 9) + "-01";
    if (folder.find("linkedin") != std::string::npos)
      return "---\ntopic: T" + std::to_string(n) + "\ndate: " + date + "\n---\nText " +
             std::to_string(n) + "\n";
    return "---\ntitle: T" + std::to_string(n) + "\ndate: " + date + "\n---\nBody\n";
  };
  // Written now, a file stays out of the cache until it settles; dated back, it goes in.
  const auto put = [&](const std::string& rel, const std::string& content, bool settled) {
    fs::remove_all(path(rel));
    if (settled)
      write_settled(rel, content);
    else
      write(rel, content);
  };
  for (const std::string& folder : folders)
    for (std::size_t i = 0; i < 5; ++i) put(file(folder, i), text(folder, int(i)), true);
  (void)test::open_project(path("blog"));  // writes the project file

  for (int round = 1; round <= 40; ++round) {
    SCOPED_TRACE(round);
    // A whole read keeps the lists beside the cache, as every run's Refresh does.
    const ProjectPosts kept = open_cached(path("blog"));
    const std::size_t changes = pick(5);
    bool removed = false;
    for (std::size_t c = 0; c < changes; ++c) {
      const std::string& folder = folders[pick(folders.size())];
      const std::string rel = file(folder, pick(8));
      switch (pick(6)) {
        case 0:  // edited, or added, with the same size as before
          put(rel, text(folder, round % 10), pick(2) == 0);
          break;
        case 1:
          put(rel, text(folder, 100 + round), pick(2) == 0);
          break;
        case 2:
          removed = removed || fs::exists(path(rel));
          fs::remove_all(path(rel));
          break;
        case 3:  // no post any more: not UTF-8
          put(rel, std::string("\xff\xfe", 2), true);
          break;
        case 4:  // a folder where a post was
          fs::remove_all(path(rel));
          mkdir(rel);
          break;
        default:  // teasers beside it, which the lists do not show
          write(rel.substr(0, rel.size() - 3) + ".social.json",
                R"({"linkedin":"L","twitter":"T"})");
          break;
      }
    }
    ProjectStore store(path("cache"));
    ProjectStore::FirstLists first = store.open_first(path("blog"));
    ASSERT_FALSE(first.checked);
    EXPECT_EQ(first.posts, kept) << "shown before a post file is looked at";
    const auto changed = store.changed_files(path("blog"), first.posts.config);
    // A post file gone since leaves only a whole read to tell; every other change is
    // followed.
    if (!removed) ASSERT_TRUE(changed);
    if (!changed) continue;
    ASSERT_TRUE(store.follow(first.posts, path("blog"), *changed));
    EXPECT_EQ(same_ties(first.posts), same_ties(test::open_project(path("blog"))));
  }

  // A cache file cut short tells nothing: only a whole read can tell.
  const std::string cache = fs::relative(cache_file(), path()).string();
  const std::string bytes = read(cache);
  write(cache, bytes.substr(0, bytes.size() - 3));
  const ProjectPosts blog = test::open_project(path("blog"));
  EXPECT_FALSE(ProjectStore(path("cache")).changed_files(path("blog"), blog.config));

  // Where the lists take in subfolders, only a whole read can tell.
  write("hugo/hugo.toml", "title = \"Site\"\n");
  write("hugo/content/fr/posts/a.md", "---\ntitle: A\ndraft: true\n---\n");
  const ProjectPosts hugo = open_cached(path("hugo"));
  EXPECT_FALSE(ProjectStore(path("cache")).changed_files(path("hugo"), hugo.config));
}

TEST_F(ListCacheTest, KeptListsCutShortAreNotShown) {
  write_settled("blog/content/fr/queue/a.md",
                "---\ntitle: Alpha\ndescription: D\ntags: [x]\ndate: 2024-01-02\n---\nBody\n");
  write_settled("blog/content/en/blog/b.md", "---\ntitle: Beta\ntranslationKey: k\n---\nBody\n");
  write_settled("blog/content/fr/linkedin/queue/l.md", "---\ntopic: Launch\n---\nThe text.\n");
  (void)test::open_project(path("blog"));  // writes the project file
  const ProjectPosts whole = open_cached(path("blog"));
  std::string kept_file;
  for (const auto& entry : fs::directory_iterator(path("cache")))
    if (entry.path().filename().string().starts_with("shown-"))
      kept_file = fs::relative(entry.path(), path()).string();
  ASSERT_FALSE(kept_file.empty());
  const std::string bytes = read(kept_file);
  {
    ProjectStore store(path("cache"));
    const ProjectStore::FirstLists first = store.open_first(path("blog"));
    ASSERT_FALSE(first.checked);
    EXPECT_EQ(first.posts, whole);
  }
  for (std::size_t cut = 1; cut < bytes.size(); cut += 7) {
    SCOPED_TRACE(cut);
    write(kept_file, bytes.substr(0, bytes.size() - cut));
    ProjectStore store(path("cache"));
    const ProjectStore::FirstLists first = store.open_first(path("blog"));
    EXPECT_TRUE(first.checked) << "a whole read instead";
    ASSERT_TRUE(first.reading) << "a whole read instead";
    ListsRead::Now read = first.reading->wait_for_end();
    ASSERT_TRUE(read.ended && read.posts);
    EXPECT_EQ(*read.posts, whole);
  }
}

TEST_F(ListCacheTest, TheKeptListsOfASiteOrOfAFolderNowLeadingOutEndAsAWholeLoad) {
  // A Hugo site's posts are placed by its rules, from what other files and the date say: the
  // kept lists keep that placing, and only a whole read checks them.
  write_settled("hugo/hugo.toml",
                "defaultContentLanguage = \"fr\"\n[languages.fr]\nweight = 1\n"
                "[languages.en]\nweight = 2\n");
  write_settled("hugo/content/posts/a.fr.md", "---\ntitle: A\n---\n");
  write_settled("hugo/content/posts/a.en.md", "---\ntitle: A en\n---\n");
  write_settled("hugo/content/posts/b.md", "---\ntitle: B\ndraft: true\n---\n");
  (void)test::open_project(path("hugo"));  // writes the project file
  const ProjectPosts site = open_cached(path("hugo"));
  ASSERT_EQ(site.site, SiteGenerator::Hugo);
  ASSERT_EQ(site.blog("en", Section::Published).size(), 1u);
  EXPECT_FALSE(site.blog("en", Section::Published).front().pair_name.empty());
  {
    ProjectStore store(path("cache"));
    const ProjectStore::FirstLists first = store.open_first(path("hugo"));
    ASSERT_FALSE(first.checked);
    EXPECT_EQ(first.posts, site) << "the site and the posts' pair names are kept too";
    EXPECT_FALSE(store.changed_files(path("hugo"), first.posts.config));
    const std::vector<std::string> edited{path("hugo/content/posts/b.md")};
    EXPECT_FALSE(store.can_follow(first.posts, path("hugo"), edited));
  }

  // A folder that became a link out of the project since: what it leads to is not listed.
  write_project();
  (void)open_cached(path("blog"));
  write_settled("outside/x.md", "---\ntitle: Outside\n---\n");
  fs::remove_all(path("blog/content/fr/queue"));
  fs::create_directory_symlink("../../../outside", path("blog/content/fr/queue"));
  ProjectStore store(path("cache"));
  ProjectStore::FirstLists first = store.open_first(path("blog"));
  ASSERT_FALSE(first.checked);
  ASSERT_EQ(first.posts.blog("fr", Section::Queue).size(), 1u);
  // Its post is gone from the folder the lists read: only a whole read can tell.
  EXPECT_FALSE(store.changed_files(path("blog"), first.posts.config));
  EXPECT_TRUE(test::open_project(path("blog")).blog("fr", Section::Queue).empty());
}

}  // namespace
}  // namespace quillmoor::test
