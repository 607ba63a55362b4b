/*
 * Follows LinkedIn posts on disk: saved as drafts in the queue of their language, moved to the
 * published folder when marked as posted, or deleted. Each test saves or writes files below
 * path(), makes its calls, then looks at the returned path or error and at the files themselves. A
 * refused call must leave the posts as they were, so the failure tests check the files as well as
 * the message.
 */
#include "state/project/linkedin_files.h"

#include "state/local_date.h"
#include "state/project/post_reader.h"
#include "support/store_test.h"

namespace quillmoor::test {
namespace {

class LinkedInFilesTest : public StoreTest {};

TEST_F(LinkedInFilesTest, SavesANewDraftInTheLanguageQueue) {
  // The date is taken again after the save and either one is accepted, so a run that passes
  // midnight does not fail.
  const std::string before = today_local_date();
  auto saved = save_linkedin_post(path(), "Mergelo — automated PR review", "en", "Post text",
                                  today_local_date());
  const std::string after = today_local_date();
  ASSERT_TRUE(saved) << saved.error().text;
  // The file name is the topic in lower case, with the spaces and the dash after the first word
  // reduced to one hyphen.
  EXPECT_EQ(*saved, path("content/en/linkedin/queue/mergelo-automated-pr-review.md"));
  const std::string text = read("content/en/linkedin/queue/mergelo-automated-pr-review.md");
  // The text searched for is 7 characters long, its opening quote included, so the 10 taken after
  // it are the date as YYYY-MM-DD.
  const std::string date = text.substr(text.find("date: \"") + 7, 10);
  EXPECT_TRUE(date == before || date == after);
  EXPECT_EQ(text, "---\ntopic: \"Mergelo — automated PR review\"\ndate: \"" + date +
                      "\"\nlang: \"en\"\nstatus: \"draft\"\n---\n\nPost text");
}

TEST_F(LinkedInFilesTest, QuotesInTheTopicAreEscapedAndReadBackAsWritten) {
  auto saved = save_linkedin_post(path(), "The \"best\" tool", "fr", "Body", today_local_date());
  ASSERT_TRUE(saved);
  // A bare inner quote would end the YAML string, so the file holds a backslash before it. Reading
  // has to undo this, or the topic would show the backslashes.
  EXPECT_NE(
      read("content/fr/linkedin/queue/the-best-tool.md").find("topic: \"The \\\"best\\\" tool\"\n"),
      std::string::npos);
  EXPECT_EQ(read_linkedin_post(*saved)->topic, "The \"best\" tool");
}

TEST_F(LinkedInFilesTest, ANewPostNeverReplacesAnother) {
  auto first = save_linkedin_post(path(), "Topic", "fr", "one", today_local_date());
  // "topic!" gives the same file name as "Topic", so this post gets "-2" instead of taking over
  // the first one's file. An empty topic falls back to "untitled".
  auto second = save_linkedin_post(path(), "topic!", "fr", "two", today_local_date());
  auto untitled = save_linkedin_post(path(), "", "fr", "three", today_local_date());
  ASSERT_TRUE(first && second && untitled);
  EXPECT_EQ(*first, path("content/fr/linkedin/queue/topic.md"));
  EXPECT_EQ(*second, path("content/fr/linkedin/queue/topic-2.md"));
  EXPECT_EQ(*untitled, path("content/fr/linkedin/queue/untitled.md"));
  EXPECT_TRUE(read("content/fr/linkedin/queue/topic.md").ends_with("one"));
}

TEST_F(LinkedInFilesTest, MarkingPostedMovesTheDatedPost) {
  // The date is long past and the status is "draft", so a move that left the front matter as it
  // was would fail the checks on both.
  write("content/fr/linkedin/queue/x.md",
        "---\ntopic: \"X\"\ndate: \"2020-01-01\"\nlang: \"fr\"\nstatus: \"draft\"\n---\n\nBody");
  const std::string before = today_local_date();
  ASSERT_TRUE(mark_linkedin_posted(path(), "fr", "x.md", today_local_date()));
  const std::string after = today_local_date();
  EXPECT_FALSE(exists("content/fr/linkedin/queue/x.md"));
  const auto post = read_linkedin_post(path("content/fr/linkedin/published/x.md"));
  ASSERT_TRUE(post);
  EXPECT_TRUE(post->date == before || post->date == after);
  EXPECT_EQ(post->status, "published");
  EXPECT_EQ(post->body, "Body");
}

TEST_F(LinkedInFilesTest, MarkingAMissingPostChangesNoPost) {
  // A second post stands in the queue to show that a failed call does not touch a neighbour.
  write("content/fr/linkedin/queue/other.md", "other");
  auto marked = mark_linkedin_posted(path(), "fr", "missing.md", today_local_date());
  ASSERT_FALSE(marked);
  EXPECT_EQ(marked.error().text, "No such file or directory");
  EXPECT_TRUE(names("content/fr/linkedin/published").empty());
  EXPECT_EQ(read("content/fr/linkedin/queue/other.md"), "other");
}

TEST_F(LinkedInFilesTest, MarkingPostedRefusesToReplace) {
  // The two files hold different texts, so the last checks show that neither was overwritten,
  // moved or edited before the refusal.
  write("content/en/linkedin/queue/x.md", "queued");
  write("content/en/linkedin/published/x.md", "posted");
  auto marked = mark_linkedin_posted(path(), "en", "x.md", today_local_date());
  ASSERT_FALSE(marked);
  EXPECT_EQ(marked.error().text, "A posted LinkedIn post named x.md already exists");
  EXPECT_EQ(read("content/en/linkedin/queue/x.md"), "queued");
  EXPECT_EQ(read("content/en/linkedin/published/x.md"), "posted");
}

TEST_F(LinkedInFilesTest, DeleteRemovesOnlyQueuedPosts) {
  write("content/fr/linkedin/queue/x.md", "x");
  write("content/fr/linkedin/published/y.md", "y");
  ASSERT_TRUE(delete_linkedin_post(path(), "fr", "x.md", data_home()));
  EXPECT_FALSE(exists("content/fr/linkedin/queue/x.md"));
  // y.md exists among the published posts, but deletion looks in the queue, so the post is
  // reported as missing and stays.
  auto deleted = delete_linkedin_post(path(), "fr", "y.md", data_home());
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().text, "No such file or directory");
  EXPECT_TRUE(exists("content/fr/linkedin/published/y.md"));
}

TEST_F(LinkedInFilesTest, FileNamesMustBePlain) {
  // Seen from the queue, "../x.md" is this very file, so a name joined to the folder without a
  // check would reach it.
  write("content/fr/linkedin/x.md", "outside the queue");
  for (const char* name : {"", ".", "..", "../x.md"}) {
    EXPECT_EQ(mark_linkedin_posted(path(), "fr", name, today_local_date()).error().text,
              "Invalid file name");
    EXPECT_EQ(delete_linkedin_post(path(), "fr", name, data_home()).error().text,
              "Invalid file name");
  }
  EXPECT_EQ(read("content/fr/linkedin/x.md"), "outside the queue");
  // The name is refused before the published folder is made, so a bad call leaves no empty folder
  // behind.
  EXPECT_FALSE(exists("content/fr/linkedin/published"));
}

}  // namespace
}  // namespace quillmoor::test
