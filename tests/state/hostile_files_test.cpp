// Files made to exhaust the memory or the time of whoever reads them: YAML whose aliases
// multiply a small text into gigabytes, and values or front matter far longer than any
// post holds. Each is read within bounds, and none stops the project from opening.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <sstream>
#include <string>

#include "screens/project_notes.h"
#include "state/project/post_reader.h"
#include "state/project/project_config.h"
#include "state/site/front_matter.h"
#include "state/text/text.h"
#include "support/log_capture.h"
#include "support/open_project.h"
#include "support/store_test.h"

namespace quillmoor::test {
namespace {

// YAML that names one long text and then refers to it again and again: lists of aliases to
// lists nine levels deep, then a list under `list_key` that repeats an alias to the text
// until the YAML is `bytes` long. A reader that follows the aliases makes gigabytes of it.
std::string alias_bomb(std::string_view list_key, size_t bytes) {
  std::string yaml = fmt::format("x: &x {}\nl0: &l0 [*x, *x, *x, *x, *x, *x, *x, *x, *x]\n",
                                 std::string(60'000, 'x'));
  for (int level = 1; level < 9; ++level) {
    yaml += fmt::format("l{}: &l{} [*l{}", level, level, level - 1);
    for (int i = 1; i < 9; ++i) yaml += fmt::format(", *l{}", level - 1);
    yaml += "]\n";
  }
  yaml += fmt::format("{}: [*x", list_key);
  while (yaml.size() + 2 < bytes) yaml += ", *x";
  return yaml + "]\n";
}

// The size of the bomb that made one 1 GB value, and of the one that ran out of memory.
constexpr size_t kBomb = 130'000;
constexpr size_t kLargeBomb = 1'300'000;

TEST(HostileFrontMatter, AliasesAreNotFollowedAndTheLinesStillShow) {
  const std::string front_matter = "\ntitle: Bomb\n" + alias_bomb("tags", kBomb);
  constexpr std::array<std::string_view, 2> kKeys{"title", "tags"};
  std::array<std::optional<std::string>, 2> yaml;
  EXPECT_FALSE(read_yaml_values(front_matter, kKeys, yaml));
  const auto [title, tags] = front_matter_values(
      FrontMatterParts{.front_matter = front_matter, .body = {}, .format = FrontMatterFormat::Yaml},
      kKeys);
  EXPECT_EQ(title, "Bomb");
  ASSERT_TRUE(tags);
  EXPECT_TRUE(tags->starts_with("[*x, *x, ")) << "the line as written";
  EXPECT_LE(tags->size(), kMaxFrontMatterValueSize);
}

TEST(HostileFrontMatter, AValueOverTheCapIsCutBetweenTwoCharacters) {
  // One byte, then characters of two: the cap falls inside one of them, which goes whole.
  std::string long_text = "a";
  for (int i = 0; i < 50'000; ++i) long_text += "\u00e9";
  const std::string cut = long_text.substr(0, kMaxFrontMatterValueSize - 1);
  ASSERT_TRUE(is_valid_utf8(cut));
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"a plain YAML line", "---\ntitle: " + long_text + "\n---\n"},
      {"YAML", "---\ntitle: '" + long_text + "'\ntags: [a]\n---\n"},
      {"a YAML list", "---\ntitle: [" + long_text + "]\n---\n"},
      {"TOML", "+++\ntitle = \"" + long_text + "\"\n+++\n"},
      {"JSON", "{\"title\": \"" + long_text + "\"}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [title] =
        front_matter_values(find_front_matter(c.text), std::array<std::string_view, 1>{"title"});
    EXPECT_EQ(title, cut);
  }
}

TEST(HostileFrontMatter, AFrontMatterOverTheCapGivesNoValues) {
  const struct {
    const char* name;
    // A front matter whose title is "Big", padded with `pad` more bytes.
    std::string (*text)(size_t pad);
  } formats[] = {
      {"YAML",
       [](size_t pad) { return "---\ntitle: Big\np: " + std::string(pad, 'p') + "\n---\n"; }},
      {"YAML read as YAML",
       [](size_t pad) { return "---\ntitle: 'Big'\np: " + std::string(pad, 'p') + "\n---\n"; }},
      {"TOML",
       [](size_t pad) { return "+++\ntitle = 'Big'\np = '" + std::string(pad, 'p') + "'\n+++\n"; }},
      {"JSON",
       [](size_t pad) { return "{\"title\": \"Big\", \"p\": \"" + std::string(pad, 'p') + "\"}"; }},
  };
  for (const auto& format : formats) {
    SCOPED_TRACE(format.name);
    const size_t at_cap =
        kMaxFrontMatterSize - find_front_matter(format.text(0)).front_matter.size();
    for (const size_t over : {0, 1}) {
      const std::string text = format.text(at_cap + over);
      ASSERT_EQ(find_front_matter(text).front_matter.size(), kMaxFrontMatterSize + over);
      const auto [title] =
          front_matter_values(find_front_matter(text), std::array<std::string_view, 1>{"title"});
      EXPECT_EQ(title, over ? std::nullopt : std::optional<std::string>("Big"));
    }
  }
}

using HostileFiles = StoreTest;

TEST_F(HostileFiles, HostilePostsAreListedWithinBoundsAndTheProjectOpens) {
  const std::string long_title(100'000, 't');
  const struct {
    const char* file;
    std::string text;
    std::string title;
  } cases[] = {
      // Read by the line reader, as YAML that does not parse is.
      {"bomb.md", "---\ntitle: Bomb\n" + alias_bomb("tags", kBomb) + "---\nBody\n", "Bomb"},
      // Over the size of a front matter that is read at all.
      {"large-bomb.md", "---\ntitle: Bomb\n" + alias_bomb("tags", kLargeBomb) + "---\nBody\n",
       "large-bomb.md"},
      {"long-title.md", "---\ntitle: " + long_title + "\n---\nBody\n",
       long_title.substr(0, kMaxFrontMatterValueSize)},
      {"large-front-matter.md", "---\ntitle: Big\np: " + std::string(2 << 20, 'p') + "\n---\n",
       "large-front-matter.md"},
      {"plain.md", "---\ntitle: Plain\n---\nBody\n", "Plain"},
  };
  for (const auto& c : cases) {
    write(std::string("content/fr/queue/") + c.file, c.text);
    // The same file as a LinkedIn post, which shows its topic where a blog post shows its title.
    write(std::string("content/fr/linkedin/queue/") + c.file,
          std::string(c.text).replace(c.text.find("title"), 5, "topic"));
  }

  const ProjectPosts posts = ProjectStore().open(path());
  const BlogPosts& queue = posts.blog("fr", Section::Queue);
  const LinkedInPosts& linkedin = posts.linkedin("fr", Section::Queue);
  ASSERT_EQ(queue.size(), std::size(cases));
  ASSERT_EQ(linkedin.size(), std::size(cases));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto post = std::ranges::find(queue, c.file, &Post::file_name);
    ASSERT_NE(post, queue.end());
    EXPECT_EQ(post->title, c.title);
    EXPECT_LE(post->tags.size(), kMaxFrontMatterValueSize);
    EXPECT_EQ(read_post(path("content/fr/queue/") + c.file)->title, c.title);
    const auto linkedin_post = std::ranges::find(linkedin, c.file, &LinkedInPost::file_name);
    ASSERT_NE(linkedin_post, linkedin.end());
    EXPECT_EQ(linkedin_post->topic, c.title);
  }
}

TEST_F(HostileFiles, ASiteConfigurationWithAliasesGivesNoFacts) {
  const struct {
    const char* file;
    size_t size;
  } cases[] = {
      {"_config.yml", kBomb},
      {"_config.yml", kLargeBomb},
      {"hugo.yaml", kBomb},
      {"config/_default/hugo.yaml", kLargeBomb},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} of {} bytes", c.file, c.size));
    std::filesystem::remove_all(path());
    write(c.file, "title: Bomb\n" + alias_bomb("languages", c.size));
    const LoadedProjectConfig loaded = test::open_project_file(path());
    EXPECT_EQ(loaded.report.event, ProjectFileEvent::CreatedFromSite);
    EXPECT_EQ(loaded.config.site_name, "");
    EXPECT_EQ(loaded.config.author, "");
    EXPECT_EQ(parse_project_config(read("quillmoor.yaml")), loaded.config);
  }
}

TEST_F(HostileFiles, AProjectFileWithAliasesIsNotUsedNorChanged) {
  write("content/fr/queue/a.md", "---\ntitle: A\n---\nBody\n");
  for (const size_t size : {kBomb, kLargeBomb}) {
    SCOPED_TRACE(size);
    const std::string text = "site_name: Bomb\n" + alias_bomb("default_tags", size);
    write("quillmoor.yaml", text);
    const ProjectPosts posts = ProjectStore().open(path());
    EXPECT_EQ(project_file_notice(posts.project_file),
              "quillmoor.yaml is not used: it uses YAML aliases");
    EXPECT_EQ(posts.config.site_name, default_project_config().site_name);
    EXPECT_EQ(posts.config.default_tags, default_project_config().default_tags);
    EXPECT_EQ(posts.blog("fr", Section::Queue).size(), 1u);

    const Done saved = save_project_settings(path(), default_project_config());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text, "quillmoor.yaml is not saved: it uses YAML aliases");
    EXPECT_EQ(read("quillmoor.yaml"), text);
  }
}

TEST_F(HostileFiles, TheLogNamesEachFileLeftOutWithItsControlCharactersEscaped) {
  const struct {
    const char* what;
    std::string file;
    std::string text;
  } cases[] = {
      {"a site configuration that is not YAML", "jekyll\x1b[2J/_config.yml", "title: [\n"},
      {"a site configuration with aliases", "hugo\x1b[2J/hugo.yaml", "a: &a x\nb: *a\n"},
      {"a site configuration that is not TOML", "toml\x1b[2J/hugo.toml", "title = \n"},
      {"a project file that is not YAML", "blog\x1b[2J/quillmoor.yaml", "site_name: [\n"},
      {"a content folder of the project file", "folders/quillmoor.yaml",
       "content_paths:\n  langs:\n    fr: {queue: \"/tmp/q\\e[2J\", blog: blog}\n"},
      {"a front matter over the cap", "posts/content/fr/queue/big\x1b[2J.md",
       "---\ntitle: Big\np: " + std::string(kMaxFrontMatterSize, 'p') + "\n---\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.file, c.text);
    const LogCapture log;
    (void)ProjectStore().open(path(c.file.substr(0, c.file.find('/'))));
    const std::string logged = log.text();
    EXPECT_NE(logged.find(R"(\x1b[2J)"), std::string::npos) << logged;
    EXPECT_EQ(logged.find('\x1b'), std::string::npos) << logged;
  }
}

}  // namespace
}  // namespace quillmoor::test
