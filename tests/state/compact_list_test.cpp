/*
 * Checks that the compact lists keep posts without loss: what goes in as a Post or LinkedInPost
 * must come out equal by index, by row and, for blog posts, by iteration and as a vector. Lists
 * are built from vectors, by pushes and from rows of other lists, and the results must equal each
 * other and the plain vector. The awkward posts built here feed all the blog post tests, and a
 * random run uses std::vector as the model to compare with after each step.
 */
#include "state/compact_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "state/model.h"

namespace quillmoor::test {
namespace {

// Every byte but NUL, in a text.
std::string odd_bytes() {
  std::string bytes;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int c = 1; c < 256; ++c) bytes.push_back(static_cast<char>(c));
  return bytes;
}

// Posts that are hard to keep: empty texts, names that are not UTF-8, long and odd texts,
// every flag, and posts opened whole with their body, raw text, teasers and site fields.
std::vector<Post> awkward_posts() {
  // Order matters: other tests pick the posts at index 2 and 3 by number, so new ones belong after
  // those.
  std::vector<Post> posts;
  posts.push_back(Post{});
  // Clears lang and status so that empty texts are covered whatever defaults a plain Post gives
  // them.
  Post empty;
  empty.lang.clear();
  empty.status.clear();
  posts.push_back(empty);
  posts.push_back(Post{.file_name = "caf\xef\xbf\xbd.md",
                       .title = "Caf\xc3\xa9",
                       .lang = "en",
                       .status = "published",
                       .folder = "/p/content/en/blog",
                       .raw_file_name = "caf\xe9.md",
                       .listed_only = true});
  // The description of 200,000 bytes is longer than a 16-bit length can express, and lang and
  // status hold values outside the usual ones.
  posts.push_back(Post{.file_name = "odd.md",
                       .title = odd_bytes(),
                       .description = std::string(200'000, 'd'),
                       .tags = "seo, ai",
                       .date = "2024-02-29",
                       .lang = "klingon",
                       .status = "some status",
                       .translation_key = "key",
                       .folder = "/p/content/fr/queue",
                       .too_large = true,
                       .draft = true,
                       .titled = true,
                       .pair_name = "posts/odd",
                       .listed_only = true});
  posts.push_back(Post{.file_name = "opened.md",
                       .title = "Opened",
                       .body = "# Body\n",
                       .raw = "---\ntitle: Opened\n---\n# Body\n",
                       .social = SocialPosts{.linkedin = "in", .twitter = ""},
                       .folder = "/p/content/fr/queue",
                       .site = std::make_shared<const SiteFields>(SiteFields{.lang = "fr"})});
  // Teasers that are present but empty must stay distinct from no teasers at all.
  posts.push_back(Post{.file_name = "teasers-only.md", .social = SocialPosts{}});
  // More folders than a list searches whole for a known one, and back to the first ones.
  for (int i = 0; i < 80; ++i)
    posts.push_back(Post{.file_name = "f" + std::to_string(i) + ".md",
                         .title = std::string(i % 7, 't'),
                         .folder = "/p/bundle-" + std::to_string(i % 45),
                         .draft = i % 2 == 0,
                         .listed_only = i % 3 == 0});
  // The numbered posts use 45 folders, as i % 45 runs from 0 to 44, so posts 45 to 79 return to
  // folders 0 to 34.
  return posts;
}

void expect_rows_hold(const BlogPosts& list, const std::vector<Post>& posts) {
  // The loop below indexes both sides, so a difference in size has to end the helper here. ASSERT
  // leaves this function only, and the calling test goes on.
  ASSERT_EQ(list.size(), posts.size());
  for (std::size_t i = 0; i < posts.size(); ++i) {
    SCOPED_TRACE(i);
    const Post& post = posts[i];
    const BlogPosts::Row row = list.row(i);
    // Comparing whole posts also covers the body, raw text and teasers, which the row checks below
    // do not read.
    EXPECT_EQ(list[i], post);
    EXPECT_EQ(row.file_name(), post.file_name);
    EXPECT_EQ(row.title(), post.title);
    EXPECT_EQ(row.description(), post.description);
    EXPECT_EQ(row.tags(), post.tags);
    EXPECT_EQ(row.date(), post.date);
    EXPECT_EQ(row.translation_key(), post.translation_key);
    EXPECT_EQ(row.pair_name(), post.pair_name);
    EXPECT_EQ(row.raw_file_name(), post.raw_file_name);
    EXPECT_EQ(row.name_on_disk(), post.name_on_disk());
    EXPECT_EQ(row.lang(), post.lang);
    EXPECT_EQ(row.status(), post.status);
    EXPECT_EQ(row.folder(), post.folder);
    EXPECT_EQ(row.too_large(), post.too_large);
    EXPECT_EQ(row.draft(), post.draft);
    EXPECT_EQ(row.titled(), post.titled);
  }
}

TEST(CompactList, KeepsEveryFieldOfEveryPost) {
  const std::vector<Post> posts = awkward_posts();
  const BlogPosts list = posts;
  expect_rows_hold(list, posts);
  EXPECT_EQ(list, posts);
  EXPECT_EQ(list.to_vector(), posts);
  std::vector<Post> iterated;
  for (const Post& post : list) iterated.push_back(post);
  EXPECT_EQ(iterated, posts);

  // The same list is built in two more ways, by moving whole posts in and by copying rows from
  // another list. Equality must not depend on how a list was built.
  BlogPosts pushed;
  for (Post post : posts) pushed.push_back(std::move(post));
  EXPECT_EQ(pushed, list);
  BlogPosts copied_rows;
  for (std::size_t i = 0; i < list.size(); ++i) copied_rows.push_back(list, i);
  EXPECT_EQ(copied_rows, list);

  // A copy is equal and apart; a move keeps the views of its rows.
  BlogPosts copy = list;
  EXPECT_EQ(copy, list);
  // The push must change the copy alone, so the two lists differ from here on.
  copy.push_back(Post{.file_name = "more.md"});
  EXPECT_NE(copy, list);
  // The view points into the storage of `copy`. Comparing addresses after the move shows that the
  // storage was handed over and not copied, so views taken earlier stay usable.
  const std::string_view title = copy.row(2).title();
  const BlogPosts moved = std::move(copy);
  EXPECT_EQ(moved.row(2).title().data(), title.data());
  EXPECT_EQ(moved.row(2).title(), "Caf\xc3\xa9");
}

TEST(CompactList, TellsListsApartByAnyField) {
  const std::vector<Post> posts = awkward_posts();
  const BlogPosts list = posts;
  // Each function changes a single field. They capture nothing, so they convert to plain function
  // pointers.
  const std::vector<void (*)(Post&)> changes = {
      [](Post& p) { p.file_name += "x"; },
      [](Post& p) { p.title += "x"; },
      [](Post& p) { p.description += "x"; },
      [](Post& p) { p.tags += "x"; },
      [](Post& p) { p.date += "x"; },
      [](Post& p) { p.lang += "x"; },
      [](Post& p) { p.status += "x"; },
      [](Post& p) { p.body += "x"; },
      [](Post& p) { p.raw += "x"; },
      [](Post& p) { p.social = SocialPosts{}; },
      [](Post& p) { p.translation_key += "x"; },
      [](Post& p) { p.folder += "x"; },
      [](Post& p) { p.raw_file_name += "x"; },
      [](Post& p) { p.too_large = !p.too_large; },
      [](Post& p) { p.draft = !p.draft; },
      [](Post& p) { p.titled = !p.titled; },
      [](Post& p) { p.pair_name += "x"; },
      [](Post& p) { p.listed_only = !p.listed_only; },
  };
  for (std::size_t c = 0; c < changes.size(); ++c) {
    SCOPED_TRACE(c);
    std::vector<Post> changed = posts;
    // The post at index 3 is used because many of its texts and flags are set. Each round starts
    // from a new copy, so changes do not add up.
    changes[c](changed[3]);
    EXPECT_NE(BlogPosts(changed), list);
    EXPECT_NE(list, changed);
  }
  // Moving a text from one field to the next keeps the bytes but not the post.
  std::vector<Post> shifted = posts;
  // Tags become "2024-02-29seo, ai" and the date becomes empty. Joined together the two fields
  // read the same as before, so a comparison that ignored where each text ends would miss the
  // change.
  shifted[3].tags = shifted[3].date + shifted[3].tags;
  shifted[3].date.clear();
  EXPECT_NE(BlogPosts(shifted), list);
}

TEST(CompactList, AfterRandomPushesCopiesAndRebuildsEqualsTheVectorItWasBuiltFrom) {
  const std::vector<Post> pool = awkward_posts();
  // The fixed seed makes each run take the same steps, so a failure can be repeated from the round
  // and step it reports.
  std::mt19937 random(27);
  for (int round = 0; round < 40; ++round) {
    std::vector<Post> expected;
    BlogPosts list;
    for (int step = 0; step < 60; ++step) {
      const Post& post = pool[random() % pool.size()];
      switch (random() % 7) {
        case 0:
          expected.push_back(post);
          list.push_back(post);
          break;
        case 1: {
          expected.push_back(post);
          Post moved = post;
          list.push_back(std::move(moved));
          break;
        }
        case 2: {
          // A merge: the list rebuilt from its own rows, one left out and one put in.
          if (expected.empty()) break;
          const std::size_t out = random() % expected.size();
          // The insert position may equal the size, meaning after the last row, which is why the
          // loop below runs one step past the end.
          const std::size_t in = random() % (expected.size() + 1);
          std::vector<Post> next;
          BlogPosts merged;
          // With 3 rows, out = 1 and in = 3, the result is row 0, row 2 and then the new post.
          for (std::size_t i = 0; i <= expected.size(); ++i) {
            if (i == in) {
              next.push_back(post);
              merged.push_back(post);
            }
            if (i < expected.size() && i != out) {
              next.push_back(expected[i]);
              merged.push_back(list, i);
            }
          }
          // The old list is replaced only after the loop, since `merged` copies its rows from it
          // until then.
          expected = std::move(next);
          list = std::move(merged);
          break;
        }
        case 3:
          list = expected;
          break;
        case 4:
          list = BlogPosts(std::vector<Post>(expected));
          break;
        case 5:
          // One of its own rows again, while its buffer grows.
          if (expected.empty()) break;
          {
            const std::size_t again = random() % expected.size();
            // std::vector allows pushing one of its own elements even when it has to grow, so the
            // model stays right here.
            expected.push_back(expected[again]);
            list.push_back(list, again);
          }
          break;
        default:
          // A clear comes in about one of 70 steps, which leaves the lists time to grow between
          // clears.
          if (random() % 10 == 0) {
            expected.clear();
            list.clear();
          }
      }
      ASSERT_EQ(list, expected) << "round " << round << ", step " << step;
    }
    // Giving back spare room must not change a row, so each field is read again afterwards.
    list.shrink_to_fit();
    expect_rows_hold(list, expected);
  }
}

TEST(CompactList, KeepsLinkedInPostsWithTheirWholeText) {
  // A default post, one with a body of over 100,000 bytes and a name that is not UTF-8, and an
  // ordinary one.
  const std::vector<LinkedInPost> posts = {
      LinkedInPost{},
      LinkedInPost{.file_name = "li.md",
                   .topic = odd_bytes(),
                   .lang = "en",
                   .status = "posted",
                   .date = "2025-01-01",
                   .body = std::string(100'000, 'b') + odd_bytes(),
                   .raw_file_name = "l\xef.md",
                   .too_large = true},
      LinkedInPost{.file_name = "plain.md", .topic = "Plain", .body = "Text"},
  };
  const LinkedInPosts list = posts;
  EXPECT_EQ(list, posts);
  // Stops before the loop if the sizes differ, since the loop reads both by the same index.
  ASSERT_EQ(list.size(), posts.size());
  for (std::size_t i = 0; i < posts.size(); ++i) {
    EXPECT_EQ(list[i], posts[i]);
    // Here the body is read through the row view, so its full length and odd bytes are checked
    // there as well as in the whole post.
    EXPECT_EQ(list.row(i).body(), posts[i].body);
    EXPECT_EQ(list.row(i).topic(), posts[i].topic);
    EXPECT_EQ(list.row(i).date(), posts[i].date);
    EXPECT_EQ(list.row(i).name_on_disk(), posts[i].name_on_disk());
    EXPECT_EQ(list.row(i).too_large(), posts[i].too_large);
  }
}

}  // namespace
}  // namespace quillmoor::test
