/*
 * Checks a read that hands over the first rows of the lists before it has finished. A ReadGate
 * hooked to the FirstRowsRead step lets a test call take() at that point, and gate.open() then
 * lets the read go on to wait_for_end(). The early rows and the final lists are compared with
 * those of a plain ProjectStore open. Other tests cover a site that can show no early rows and a
 * read stopped midway, which must leave nothing in the cache folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "state/project/post_reader.h"
#include "state/project/project_store.h"
#include "support/post_files.h"
#include "support/read_gate.h"
#include "support/store_test.h"

namespace quillmoor::test {
namespace {

// Generated posts carry their folder and name as title, so a row from the wrong file or list shows
// up in a comparison.
class ListsReadTest : public StoreTest {
 protected:
  // `count` posts named p000.md and on in `folder`, written in a shuffled order so that the
  // folder does not list them by name.
  void write_posts(const std::string& folder, int count, bool linkedin, std::mt19937& random) {
    // Holds the numbers 0 to count - 1, each once, so shuffling changes only the order in which
    // the files are created.
    std::vector<int> order(count);
    for (int i = 0; i < count; ++i) order[i] = i;
    std::ranges::shuffle(order, random);
    for (const int i : order) {
      char name[16];
      // Padding to three digits makes name order the same as number order for up to 1000 posts:
      // p009.md comes before p010.md.
      std::snprintf(name, sizeof name, "p%03d.md", i);
      const std::string title = folder + "/" + name;
      // Dates run from 2024-01-10 to 2024-09-19 with 90 possible values, so a list of 120 posts is
      // certain to contain equal dates.
      const std::string date =
          "2024-0" + std::to_string(1 + random() % 9) + "-1" + std::to_string(random() % 10);
      write(folder + "/" + name, linkedin ? linkedin_file(title, date, "Text")
                                          : post_text({.title = title, .date = date}));
    }
  }
};

// Takes blog and LinkedIn lists alike, as both kinds of post have a file_name, and keeps the order
// of the list.
std::vector<std::string> names_of(const auto& list) {
  std::vector<std::string> names;
  for (const auto& post : list) names.push_back(post.file_name);
  return names;
}

TEST_F(ListsReadTest, TheFirstRowsAreThoseTheWholeReadGivesFirstAndItsEndIsAWholeRead) {
  std::mt19937 random(7);
  write("blog/quillmoor.yaml", kUsableProjectFile);
  write_posts("blog/content/fr/queue", 250, false, random);
  write_posts("blog/content/fr/blog", 130, false, random);
  write_posts("blog/content/en/queue", 20, false, random);
  write_posts("blog/content/fr/linkedin/queue", 120, true, random);
  // Read by a store without a cache folder, so the store under test still starts with an empty
  // cache.
  const ProjectPosts whole = ProjectStore().open(path("blog"));

  ProjectStore store(path("cache"));
  ReadGate gate(ReadStep::FirstRowsRead);
  // The hook has to be in place before the read starts, or the step could pass unnoticed.
  store.on_read_step = gate.hook();
  const auto read = store.read_lists_early(path("blog"));
  ASSERT_TRUE(gate.reached());
  ListsRead::Now first = read->take();
  ASSERT_TRUE(first.posts);
  EXPECT_FALSE(first.ended);
  EXPECT_EQ(first.posts->config, whole.config);
  // The sum of the posts written above: 250 + 130 + 20 + 120.
  EXPECT_EQ(first.progress.found, 520u) << "every post file the folders list";
  EXPECT_EQ(first.progress.read, 0u);
  for (const char* lang : kListLanguages) {
    for (const Section section : {Section::Queue, Section::Published}) {
      SCOPED_TRACE(std::string(lang) + (section == Section::Queue ? " queue" : " published"));
      const auto& early = first.posts->blog(lang, section);
      const auto& all = whole.blog(lang, section);
      // The flag is expected for the English published list too, although no post was written for
      // it: an empty list counts as having its first rows.
      EXPECT_TRUE(first.progress.first_rows[*list_number({.lang = lang, .section = section})]);
      // At most 100 rows come early, so the French queue of 250 gives 100 and the English queue of
      // 20 gives all 20.
      ASSERT_EQ(early.size(), std::min<std::size_t>(all.size(), 100));
      std::vector<std::string> first_of_all = names_of(all);
      first_of_all.resize(early.size());
      EXPECT_EQ(names_of(early), first_of_all);
      std::size_t at = 0;
      for (const Post& post : early) EXPECT_EQ(post, all[at++]);
    }
  }
  // A LinkedIn list in its date order: in name order, its first rows are the whole list's.
  std::vector<std::string> early = names_of(first.posts->linkedin("fr", Section::Queue));
  // The early rows are chosen by name and only then put in date order. Of 120 posts they are
  // p000.md to p099.md, even if p110.md is newer, so both sides are sorted by name before
  // comparing.
  std::vector<std::string> all = names_of(whole.linkedin("fr", Section::Queue));
  std::ranges::sort(early);
  std::ranges::sort(all);
  all.resize(100);
  EXPECT_EQ(early, all);
  std::vector<std::string> dates;
  for (const LinkedInPost& post : first.posts->linkedin("fr", Section::Queue))
    dates.push_back(post.date);
  // Newest first; equal dates pass, since neither is greater than the other.
  EXPECT_TRUE(std::ranges::is_sorted(dates, std::ranges::greater{}));

  gate.open();
  ListsRead::Now end = read->wait_for_end();
  EXPECT_TRUE(end.ended);
  ASSERT_TRUE(end.posts);
  EXPECT_EQ(*end.posts, whole);
  EXPECT_EQ(end.progress.read, 520u);
  // Counts the whole list, not just the 100 rows shown early.
  EXPECT_EQ(end.progress.counted[*list_number({.lang = "fr", .section = Section::Queue})], 250u);
  EXPECT_EQ(names("cache").size(), 2u) << "the cache and the kept lists";
}

TEST_F(ListsReadTest, ASiteWhoseRulesNeedTheWholeSiteShowsNoFirstRows) {
  write("site/hugo.toml", "title = 'S'\n");
  for (int i = 0; i < 5; ++i)
    write("site/content/posts/p" + std::to_string(i) + ".md", "---\ntitle: P\n---\nBody\n");
  ProjectStore store;
  ReadGate gate(ReadStep::FirstRowsRead);
  store.on_read_step = gate.hook();
  const auto read = store.read_lists_early(path("site"));
  ASSERT_TRUE(gate.reached());
  const ListsRead::Now first = read->take();
  ASSERT_TRUE(first.posts);
  // A value-initialised array is all false: no list may claim to have its first rows.
  EXPECT_EQ(first.progress.first_rows, (std::array<bool, kListCount>{}));
  for (const auto& list : first.posts->blog_lists) EXPECT_EQ(list.size(), 0u);
  gate.open();
  const ProjectPosts end = *read->wait_for_end().posts;
  EXPECT_EQ(end.blog_lists, ProjectStore().open(path("site")).blog_lists);
  // The posts carry no draft flag and the site names no language, and all five end up in the
  // English published list.
  EXPECT_EQ(end.blog("en", Section::Published).size(), 5u);
}

TEST_F(ListsReadTest, AStoppedReadHandsOverNothingAndKeepsNothing) {
  write("blog/quillmoor.yaml", kUsableProjectFile);
  for (int i = 0; i < 20; ++i) write("blog/content/fr/queue/p" + std::to_string(i) + ".md", "x");
  {
    ProjectStore store(path("cache"));
    ReadGate gate(ReadStep::FirstRowsRead);
    store.on_read_step = gate.hook();
    const auto read = store.read_lists_early(path("blog"));
    ASSERT_TRUE(gate.reached());
    // Stopped while the read is at the gate, after the first rows but before its end. The gate
    // must still be opened so that the read can go on and notice the stop.
    read->stop();
    gate.open();
    const ListsRead::Now end = read->wait_for_end();
    EXPECT_TRUE(end.ended);
    // The end is reported without posts, so a caller has to check posts before using them, even
    // when ended is true.
    EXPECT_FALSE(end.posts);
  }
  {
    // Here the stop is requested before open is even called, and only the state of the cache
    // folder matters, not the lists returned.
    std::stop_source quit;
    quit.request_stop();
    (void)ProjectStore(path("cache")).open(path("blog"), quit.get_token());
  }
  EXPECT_TRUE(names("cache").empty()) << "neither the cache nor the kept lists";
}

}  // namespace
}  // namespace quillmoor::test
