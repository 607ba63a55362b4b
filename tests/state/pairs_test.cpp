/*
 * Checks how a post finds its counterpart in the other language. The index is built from all the
 * lists of a project and asked with a post and its language; its answer carries the language,
 * whether the twin is published, the file name and the title, and find_post leads from there back
 * to the post.
 */
#include "state/project/pairs.h"

#include <gtest/gtest.h>

#include <string>

namespace quillmoor::test {
namespace {

// An empty key stands for a post without one.
Post post(std::string file_name, std::string title, std::string key = "") {
  Post p;
  p.file_name = std::move(file_name);
  p.title = std::move(title);
  p.translation_key = std::move(key);
  return p;
}

TEST(PairIndex, PairsByKeyThenByFileName) {
  ProjectPosts posts;
  posts.blog("fr", Section::Queue) = {post("bonjour.md", "Bonjour"), post("seul.md", "Seul"),
                                      post("cle.md", "Clé", "k1"),
                                      post("autre-cle.md", "Autre", "k2")};
  posts.blog("fr", Section::Published) = {post("publie.md", "Publié")};
  // autre-cle.md has the same name in both languages but key k2 against k3, and differing keys
  // outweigh the name. publie.md is both queued and published in English, so the index has to
  // choose.
  posts.blog("en", Section::Queue) = {post("bonjour.md", "Hello"), post("publie.md", "Queued twin"),
                                      post("key.md", "Key", "k1"),
                                      post("autre-cle.md", "Other", "k3")};
  posts.blog("en", Section::Published) = {post("publie.md", "Published")};
  const PairIndex pairs(posts);

  struct Case {
    const char* what;
    Post post;
    std::string lang;
    std::optional<Counterpart> expected;
  } cases[] = {
      {"same file name", posts.blog("fr", Section::Queue)[0], "fr",
       Counterpart{"en", false, "bonjour.md", "Hello"}},
      {"and back", posts.blog("en", Section::Queue)[0], "en",
       Counterpart{"fr", false, "bonjour.md", "Bonjour"}},
      {"none", posts.blog("fr", Section::Queue)[1], "fr", std::nullopt},
      {"same key, other names", posts.blog("fr", Section::Queue)[2], "fr",
       Counterpart{"en", false, "key.md", "Key"}},
      {"same name but other keys", posts.blog("fr", Section::Queue)[3], "fr", std::nullopt},
      {"published wins over queued", posts.blog("fr", Section::Published)[0], "fr",
       Counterpart{"en", true, "publie.md", "Published"}},
  };
  for (const auto& c : cases) EXPECT_EQ(pairs.counterpart(c.post, c.lang), c.expected) << c.what;

  // The title is left empty here, so the post is found by language, section and file name alone.
  const std::optional<Post> found = find_post(posts, Counterpart{"en", true, "publie.md", ""});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->title, "Published");
  EXPECT_FALSE(find_post(posts, Counterpart{"en", true, "gone.md", ""}));
}

TEST(TranslationKey, IsThePostsKeyElseItsFileNameWithoutMd) {
  EXPECT_EQ(translation_key(post("bonjour.md", "Bonjour", "k1")), "k1");
  EXPECT_EQ(translation_key(post("bonjour.md", "Bonjour")), "bonjour");
  // Only the last ".md" is taken off.
  EXPECT_EQ(translation_key(post("notes.md.md", "Notes")), "notes.md");
}

}  // namespace
}  // namespace quillmoor::test
