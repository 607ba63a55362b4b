/*
 * Compares lists updated in place from a set of changed paths with the lists a fresh load of the
 * same folder gives. The tests load the project, change files on disk and then pass the paths to
 * update_listed_posts, which gets no contents and so has to find the new state on disk. Where a
 * path cannot be followed, both lists_can_follow and update_listed_posts must answer false and the
 * lists must stay equal to what they were. The last test covers a load started ahead with
 * prefetch, which open may hand out once and only for the folder it was started for.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "state/project/post_reader.h"
#include "state/project/project_store.h"
#include "support/open_project.h"
#include "support/store_test.h"

namespace quillmoor::test {
namespace {

namespace fs = std::filesystem;

// The test folder is itself the project here, so the content paths sit directly under path().
class ListUpdateTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The names b and d leave a gap, so that c.md can later be added between two listed posts.
    write("content/fr/queue/b.md", "---\ntitle: B\n---\nBody\n");
    write("content/fr/queue/d.md", "---\ntitle: D\n---\nBody\n");
    write("content/en/blog/e.md", "---\ntitle: E\nstatus: published\n---\nBody\n");
    // May and March leave April free for the LinkedIn post that a later case dates between these
    // two.
    write("content/fr/linkedin/queue/l1.md", "---\ntopic: One\ndate: 2024-05-01\n---\nText\n");
    write("content/fr/linkedin/queue/l2.md", "---\ntopic: Two\ndate: 2024-03-01\n---\nText\n");
    (void)test::open_project(path());  // writes the project file
  }
};

TEST_F(ListUpdateTest, ChangingSomeFilesGivesTheListsAWholeLoadWouldGive) {
  struct Case {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> paths;
  };
  // The cases run in this order on one folder and build on each other: d.md must still be in the
  // queue when it is published.
  const std::vector<Case> cases{
      {"a post saved", [&] { write("content/fr/queue/d.md", "---\ntitle: D2\n---\nNew\n"); },
       {"content/fr/queue/d.md"}},
      {"a post added between others",
       [&] { write("content/fr/queue/c.md", "---\ntitle: C\n---\n"); },
       {"content/fr/queue/c.md"}},
      {"a post deleted", [&] { fs::remove(path("content/fr/queue/b.md")); },
       {"content/fr/queue/b.md"}},
      {"a post published",
       [&] {
         // A rename does not create the target's parent folder, so it has to exist first. Both the
         // old and the new path are reported, since the post leaves one list and enters another.
         fs::create_directories(path("content/fr/blog"));
         fs::rename(path("content/fr/queue/d.md"), path("content/fr/blog/d.md"));
       },
       {"content/fr/queue/d.md", "content/fr/blog/d.md"}},
      {"teasers written beside a post",
       [&] { write("content/en/blog/e.social.json", R"({"linkedin":"L","twitter":"T"})"); },
       {"content/en/blog/e.md"}},
      {"a LinkedIn post dated between two others",
       [&] { write("content/fr/linkedin/queue/l3.md", "---\ntopic: Three\ndate: 2024-04-01\n---\n"); },
       {"content/fr/linkedin/queue/l3.md"}},
      {"a file that is no post any more",
       [&] { write("content/fr/queue/b.md", std::string("\xff\xfe", 2)); },
       {"content/fr/queue/b.md"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Loaded afresh for each case, so the lists match the disk as the earlier cases left it and
    // differ from it only by this case's change.
    ProjectPosts posts = test::open_project(path());
    c.change();
    std::vector<std::string> paths;
    for (const std::string& rel : c.paths) paths.push_back(path(rel));
    ASSERT_TRUE(lists_can_follow(posts, path(), paths));
    ASSERT_TRUE(update_listed_posts(posts, path(), paths));
    EXPECT_EQ(posts, test::open_project(path()));
  }
}

TEST_F(ListUpdateTest, ManyFilesChangedAtOnceGiveTheListsAWholeLoadWouldGive) {
  // Every kind of change in one update, on lists long enough that each is merged with posts
  // before and after it.
  for (int i = 0; i < 60; ++i) {
    write(fmt::format("content/fr/queue/m{:02}.md", i), fmt::format("---\ntitle: M{}\n---\n", i));
    // Month and day repeat together only every 84 values of i, so these sixty posts have sixty
    // different dates and no ties among themselves. Days stop at 28, which is valid in every
    // month.
    write(fmt::format("content/fr/linkedin/queue/k{:02}.md", i),
          fmt::format("---\ntopic: K{}\ndate: 2024-{:02}-{:02}\n---\nText\n", i, 1 + i % 12,
                      1 + i % 28));
  }
  ProjectPosts posts = test::open_project(path());
  std::vector<std::string> paths;
  const auto changed = [&](const std::string& rel) { paths.push_back(path(rel)); };
  // Steps of three against the four branches give each branch five values: 0, 12, 24, 36 and 48
  // are saved, while 9, 21, 33, 45 and 57 are removed.
  for (int i = 0; i < 60; i += 3) {
    const std::string post = fmt::format("content/fr/queue/m{:02}.md", i);
    const std::string linkedin = fmt::format("content/fr/linkedin/queue/k{:02}.md", i);
    switch (i % 4) {
      case 0:  // saved
        write(post, fmt::format("---\ntitle: Saved {}\n---\n", i));
        // The new dates are in 2025 and the other dates in 2024, so a saved LinkedIn post has to
        // move within its list, not just change in place. For i = 36 the date becomes 2025-01-09.
        write(linkedin,
              fmt::format("---\ntopic: Moved {}\ndate: 2025-01-{:02}\n---\n", i, i % 28 + 1));
        break;
      case 1:  // gone
        fs::remove(path(post));
        fs::remove(path(linkedin));
        break;
      case 2:  // added beside it
        // A name such as m06x.md falls between m06.md and m07.md, so the new post lands in the
        // middle of the list.
        write(fmt::format("content/fr/queue/m{:02}x.md", i), "---\ntitle: New\n---\n");
        changed(fmt::format("content/fr/queue/m{:02}x.md", i));
        break;
      default:  // told of, but the same
        break;
    }
    changed(post);
    changed(linkedin);
  }
  // m00.md was already reported by the first pass of the loop. A repeated path must not list its
  // post twice.
  changed("content/fr/queue/m00.md");  // told twice
  ASSERT_TRUE(update_listed_posts(posts, path(), paths));
  EXPECT_EQ(posts, test::open_project(path()));
}

TEST_F(ListUpdateTest, WhereOnlyAWholeLoadCanTellTheListsStayAsTheyWere) {
  const ProjectPosts before = test::open_project(path());
  // None of these four files is created, so the refusal has to come from the path alone: a
  // subfolder, a teaser file, an _index.md, and a folder outside the content.
  for (const std::string& rel : {"content/fr/queue/sub/x.md", "content/fr/queue/b.social.json",
                                 "content/fr/queue/_index.md", "elsewhere/x.md"}) {
    SCOPED_TRACE(rel);
    ProjectPosts posts = before;
    // The first path could be followed by itself. One path that cannot be is enough to refuse the
    // whole set.
    const std::vector<std::string> paths{path("content/fr/queue/b.md"), path(rel)};
    EXPECT_FALSE(lists_can_follow(posts, path(), paths));
    EXPECT_FALSE(update_listed_posts(posts, path(), paths));
    EXPECT_EQ(posts, before);
  }

  // A Hugo section holds both lists, told apart by the posts' draft flags.
  write("hugo/hugo.toml",
        "title = \"Site\"\n[languages.fr]\ncontentDir = \"content/fr\"\n[languages.en]\n"
        "contentDir = \"content/en\"\n");
  write("hugo/content/fr/posts/a.md", "---\ntitle: A\ndraft: true\n---\n");
  write("hugo/content/en/posts/b.md", "---\ntitle: B\n---\n");
  ProjectPosts hugo = test::open_project(path("hugo"));
  // Makes sure the draft was listed in the queue, so the refusal below concerns a post the lists
  // really hold.
  ASSERT_EQ(hugo.blog("fr", Section::Queue).size(), 1u);
  EXPECT_FALSE(lists_can_follow(hugo, path("hugo"), {{path("hugo/content/fr/posts/a.md")}}));
}

TEST_F(ListUpdateTest, TheLoadStartedWithTheProgramIsTakenOnceForItsFolder) {
  ProjectStore store;
  store.prefetch(path());
  // Opening another folder first must neither return the prefetched lists nor use them up.
  EXPECT_EQ(store.open(path("elsewhere")), test::open_project(path("elsewhere")));
  EXPECT_EQ(store.open(path()), test::open_project(path()));
  // Changed only after the prefetched load was handed out. If open returned that load again, the
  // title would still be B.
  write("content/fr/queue/b.md", "---\ntitle: B2\n---\nBody\n");
  EXPECT_EQ(store.open(path()).blog("fr", Section::Queue)[0].title, "B2")
      << "a later load reads the folder";
}

}  // namespace
}  // namespace quillmoor::test
