// Faults that fuzzing found, kept as plain tests beside their inputs in fuzz/corpus.

#include "fault_test.h"
#include "state/local_date.h"
#include "state/project/blog_files.h"
#include "state/project/post_reader.h"
#include "state/project/project_config.h"

namespace quillmoor::test {
namespace {

// In double-quoted YAML, \N is U+0085 and \_ is U+00A0, which UTF-8 writes as C2 85 and C2 A0. The
// escapes are tried in a scalar, a list item and a map key.
TEST(ProjectFileEscapes, NextLineAndNoBreakSpaceBecomeUtf8) {
  const auto config = parse_project_config(
      "site_name: \"a\\Nb\"\nsite_url: u\nauthor: \"Plenvo\\_Team\"\ndefault_tags: [\"\\_x\"]\n"
      "system_prompt: p\nsocial_enabled: true\n"
      "content_paths: {langs: {\"f\\N\": {queue: q, blog: b}}}\n");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->site_name, "a\u0085b");
  EXPECT_EQ(config->author, "Plenvo\u00a0Team");
  EXPECT_EQ(config->default_tags, std::vector<std::string>{"\u00a0x"});
  EXPECT_TRUE(config->content_paths->langs.contains("f\u0085"));
  // Writing the parsed configuration and parsing it again must give an equal one, so the writer
  // has to keep these characters as well.
  EXPECT_EQ(parse_project_config(project_config_yaml(*config)), config);
}

TEST_F(FaultTest, APostByAnAuthorWrittenWithAnEscapeIsListed) {
  write("quillmoor.yaml",
        "site_name: s\nsite_url: u\nauthor: \"Plenvo\\_Team\"\ndefault_tags: []\n"
        "system_prompt: p\nsocial_enabled: true\n");
  const ProjectConfig config = test::open_project_config(path());
  ASSERT_TRUE(save_generated_post(path(), "Escaped", "", "fr", "Body", config, today_local_date()));
  const auto queue = test::open_project(path()).blog("fr", Section::Queue);
  // SetUp queued a.md and b.md in French, so the new post is the third and is listed last.
  ASSERT_EQ(queue.size(), 3u);
  EXPECT_EQ(queue[2].title, "Escaped");
}

}  // namespace
}  // namespace quillmoor::test
