/*
 * Checks how a project's settings travel between YAML text, a ProjectConfig value and the
 * quillmoor.yaml file in a folder. The plain tests derive their texts from one valid file, parse
 * them, and often write the result out and parse it again, expecting an equal value. The
 * ProjectFolderTest cases first lay out files and folders, then open the project, because the
 * layout detected depends on what lies there at that moment. They check the returned settings and
 * the bytes on disk separately, since a load may return settings it does not write.
 */
#include "state/project/project_config.h"
#include "screens/project_notes.h"
#include "state/site/layout_detection.h"

#include "support/open_project.h"
#include "support/store_test.h"

namespace quillmoor::test {
namespace {

// Holds the six keys a usable file must have and leaves out the optional content_paths and
// publish_command. It ends in a line end, so tests can append further keys directly. Other tests
// search it for exact pieces and cut fixed lengths from it, so a change of wording here has to be
// followed through them.
const char* const kValidFile =
    "site_name: Site\n"
    "site_url: https://example.com\n"
    "author: Ann\n"
    "default_tags: [one, two]\n"
    "system_prompt: Be brief.\n"
    "social_enabled: false\n";

// The value that kValidFile must parse to, so the two have to change together. The optional parts
// stay unset, which the tests tell apart from parts that are set but empty.
ProjectConfig example_config() {
  ProjectConfig config;
  config.site_name = "Site";
  config.site_url = "https://example.com";
  config.author = "Ann";
  config.default_tags = {"one", "two"};
  config.system_prompt = "Be brief.";
  config.social_enabled = false;
  return config;
}

// Takes the config by value, so the caller's own copy keeps its folders. An empty map still sets
// content_paths, to a layout without languages, and that is not equal to a config whose
// content_paths is unset.
ProjectConfig with_langs(ProjectConfig config, std::map<std::string, LangPaths> langs) {
  config.content_paths = ContentPaths{std::move(langs)};
  return config;
}

TEST(ProjectConfigDefaults, AreTheDocumentedValues) {
  const ProjectConfig config = default_project_config();
  EXPECT_EQ(config.site_name, "Plenvo");
  EXPECT_EQ(config.site_url, "https://plenvo.com");
  EXPECT_EQ(config.author, "Plenvo Team");
  EXPECT_EQ(config.default_tags,
            (std::vector<std::string>{"carrière", "développement-professionnel"}));
  // The size counts bytes, so an em dash takes three in UTF-8. Together with the checks on the
  // start, one phrase and the end, it notices words added or lost in the parts of the prompt not
  // spelled out here.
  EXPECT_EQ(config.system_prompt.size(), 422u);
  EXPECT_TRUE(config.system_prompt.starts_with("You are a professional blog writer for Plenvo"));
  EXPECT_NE(config.system_prompt.find("provocative \u2014 like a good career coach."),
            std::string::npos);
  EXPECT_TRUE(config.system_prompt.ends_with("etc.) when relevant."));
  EXPECT_TRUE(config.social_enabled);
  EXPECT_FALSE(config.content_paths);
}

// A content_paths that is absent, empty or ~ leaves the field unset, while "langs: {}" sets it to
// an empty map. Unknown keys are passed over at the top level, beside langs and inside a language.
// The absolute folder /abs/b is kept as text here: parsing does not judge where a folder lies,
// lang_paths does that later.
TEST(ParseProjectConfig, AcceptsWellTypedFiles) {
  struct Case {
    std::string yaml;
    ProjectConfig expected;
  };
  const Case cases[] = {
      {kValidFile, example_config()},
      {std::string(kValidFile) + "content_paths:\n", example_config()},
      {std::string(kValidFile) + "content_paths: ~\nunknown: [1, 2]\n", example_config()},
      {std::string(kValidFile) + "content_paths:\n  langs: {}\n", with_langs(example_config(), {})},
      {std::string(kValidFile) +
           "content_paths:\n  other: 1\n  langs:\n    fr: {queue: q, blog: /abs/b, x: 1}\n"
           "    \"no\": {queue: nq, blog: nb}\n",
       with_langs(example_config(), {{"fr", {"q", "/abs/b"}}, {"no", {"nq", "nb"}}})},
  };
  // Compares an optional with a plain config; an empty optional equals no config, so a text that
  // fails to parse fails this same check.
  for (const auto& c : cases) EXPECT_EQ(parse_project_config(c.yaml), c.expected) << c.yaml;

  // Quoted and explicitly tagged scalars stay text whatever they look like.
  auto quoted = parse_project_config(
      "site_name: \"2024\"\nsite_url: !!str 12\nauthor: 'true'\ndefault_tags: []\n"
      "system_prompt: |\n  Line one.\n  Line two.\nsocial_enabled: !!bool True\n");
  // Stops the test before the optional is dereferenced below.
  ASSERT_TRUE(quoted);
  EXPECT_EQ(quoted->site_name, "2024");
  // The plain scalar 12 would be a number; the !!str tag makes it text, just as quotes do for 2024
  // and true.
  EXPECT_EQ(quoted->site_url, "12");
  EXPECT_EQ(quoted->author, "true");
  EXPECT_TRUE(quoted->default_tags.empty());
  // A literal block started with | keeps its inner line break and one line end at the close, but
  // not the two-space indent.
  EXPECT_EQ(quoted->system_prompt, "Line one.\nLine two.\n");
  EXPECT_TRUE(quoted->social_enabled);
}

TEST(ParseProjectConfig, RejectsMissingKeysAndWrongTypes) {
  // Changes the first match in a fresh copy of kValidFile, so one row's edit never reaches the
  // next. The piece searched for must occur: otherwise find gives npos and std::string::replace
  // throws std::out_of_range.
  auto replace = [](std::string_view from, std::string_view to) {
    std::string text = kValidFile;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Most rows break one thing in an otherwise valid file, so that a single check has to refuse
  // each of them. The rows of 50,000 brackets would take a reader that recurses per level equally
  // deep. In the last row the aliases multiply: nine items in l0, 54 in l1, 324 in l2, 1,944 in l3
  // and 11,664 in l4, all from a few short lines.
  const std::string rejected[] = {
      replace("system_prompt: Be brief.\n", ""),
      replace("site_name: Site", "site_name: [Site]"),
      replace("site_name: Site", "site_name: {a: b}"),
      replace("site_name: Site", "site_name:"),
      replace("site_name: Site", "site_name: 2024"),
      replace("author: Ann", "author: ~"),
      replace("default_tags: [one, two]", "default_tags: one"),
      replace("default_tags: [one, two]", "default_tags: [one, [two]]"),
      replace("default_tags: [one, two]", "default_tags: [one, 3]"),
      replace("default_tags: [one, two]", "default_tags:"),
      replace("social_enabled: false", "social_enabled: \"false\""),
      replace("social_enabled: false", "social_enabled: yes"),
      replace("social_enabled: false", "social_enabled: 1"),
      std::string(kValidFile) + "content_paths: [fr]\n",
      std::string(kValidFile) + "content_paths: {}\n",
      std::string(kValidFile) + "content_paths:\n  langs:\n",
      std::string(kValidFile) + "content_paths:\n  langs:\n    fr: {queue: q}\n",
      std::string(kValidFile) + "content_paths:\n  langs:\n    fr: {queue: q, blog: [b]}\n",
      std::string(kValidFile) + "content_paths:\n  langs:\n    fr: q\n",
      "",
      "just text",
      "- a\n- list\n",
      "site_name: [unclosed\n",
      std::string(kValidFile) + "content_paths: " + std::string(50000, '[') +
          std::string(50000, ']') + "\n",
      std::string(kValidFile) + "deep: " + std::string(50000, '{') + "\n",
      // Aliases that refer to themselves, or multiply one another.
      "site_name: &a [*a]\n",
      std::string(kValidFile) + "content_paths: &c {langs: {fr: *c}}\n",
      replace("default_tags: [one, two]",
              "l0: &l0 [x, x, x, x, x, x, x, x, x]\nl1: &l1 [*l0, *l0, *l0, *l0, *l0, *l0]\n"
              "l2: &l2 [*l1, *l1, *l1, *l1, *l1, *l1]\nl3: &l3 [*l2, *l2, *l2, *l2, *l2, *l2]\n"
              "l4: &l4 [*l3, *l3, *l3, *l3, *l3, *l3]\ndefault_tags: *l4"),
  };
  // Some rejected texts run to 100,000 characters and more, so a failure shows just the first 200.
  for (const auto& text : rejected)
    EXPECT_EQ(parse_project_config(text), std::nullopt) << text.substr(0, 200);
}

TEST(ProjectConfigYaml, WritesEveryKeyAndReadsBackUnchanged) {
  // The language no and the folders true and 2024 are chosen because unquoted they can read as a
  // boolean or a number, and a folder must be a text.
  ProjectConfig config =
      with_langs(default_project_config(),
                 {{"fr", {"content/fr/queue", "content/fr/blog"}}, {"no", {"true", "2024"}}});
  // Pins both the order and the quoting: the languages follow the map's key order, ordinary paths
  // stay plain, and quotes go just around the texts that need them. Without a publish command,
  // content_paths is the last key of the file.
  EXPECT_TRUE(project_config_yaml(config).ends_with(
      "content_paths:\n  langs:\n    fr:\n      queue: content/fr/queue\n"
      "      blog: content/fr/blog\n"
      "    \"no\":\n      queue: \"true\"\n      blog: \"2024\"\n"));
  EXPECT_EQ(parse_project_config(project_config_yaml(config)), config);

  // Texts that YAML would otherwise read as other types or as syntax.
  const char* const tricky[] = {"2024",  "true",   "yes",          "off",           "~",
                                "null",  "",       "1e3",          ".inf",          "0x1F",
                                "a: b",  "#hash",  "- dash",       "[x]",           "{y}",
                                "'q'",   "\"dq\"", " padded ",     "multi\nline\n", "tab\there",
                                "@at",   "`tick",  "carrière — x", "%percent",      "!bang",
                                "& amp", "* star", "|pipe",        ">fold",         "trailing:"};
  for (const char* text : tricky) {
    // Puts the same text in each position the writer has to quote for: a top-level value, a list
    // item, a mapping key and the two folder values. A text such as "a: b" could be harmless in
    // one position and change the structure in another.
    ProjectConfig odd = default_project_config();
    odd.site_name = text;
    odd.default_tags = {text, "plain"};
    odd.content_paths = ContentPaths{{{text, {text, text}}}};
    const std::string yaml = project_config_yaml(odd);
    EXPECT_EQ(parse_project_config(yaml), odd) << yaml;
  }

  // An empty list has to be written out as a list. A bare "default_tags:" reads as null, and the
  // parser refuses that, as the rejected rows above show.
  ProjectConfig bare = default_project_config();
  bare.default_tags.clear();
  EXPECT_EQ(parse_project_config(project_config_yaml(bare)), bare);
}

// YAML treats a carriage return as a line break, and version 1.1 also counts U+0085, U+2028 and
// U+2029 as breaks, so these characters survive only if the writer escapes them. The texts are C
// strings and would end at a zero byte, which is why the lowest character used is 0x01.
TEST(ProjectConfigYaml, TextsWithControlCharactersReadBackUnchanged) {
  const char* const texts[] = {
      "carriage\rreturn", "ends with returns\r\r\r\r",
      "\rleading",        "crlf\r\nnext: line",
      "tab\tinside\t",    "bell\x07",
      "escape \x1B[0m",   "nul \x01 soh",
      "delete\x7F",       "next line\u0085here",
      "line\u2028sep",    "para\u2029sep",
      "\u0080c1 start",   "form\ffeed",
      "vertical\vtab",
  };
  for (const char* text : texts) {
    // Names the text on each failure inside the loop, as the check itself prints just the YAML
    // written.
    SCOPED_TRACE(text);
    ProjectConfig odd = default_project_config();
    odd.author = text;
    odd.default_tags = {"plain", text};
    odd.content_paths = ContentPaths{{{"fr", {text, "blog"}}}};
    const std::string yaml = project_config_yaml(odd);
    EXPECT_EQ(parse_project_config(yaml), odd) << yaml;
  }
}

// A tag that ends in carriage returns before a continuation line reads as one text holding
// them; written back unquoted, it used to read as a different tag list.
TEST(ProjectConfigYaml, AFileWithCarriageReturnsInATagReadsBackTheSame) {
  const std::string file =
      "site_name: Plenvo\n"
      "site_url: https://plenvo.com\n"
      "author: Plenvo Team\n"
      "default_tags:\n"
      "  - carri\xC3\xA8re\n"
      "  - d\xC3\xA9veloppement-profexabiv........\r\r\r\r\n"
      "Atagssi0e_name: !Pl.......N10__cxxabssionnel\n"
      "system_prompt: \"You are a professional blog writer for Plenvo \xE2\x80\x94 like a good "
      "career coach.\"\n"
      "social_enabled: true\n"
      "content_paths: ~\n";
  const auto parsed = parse_project_config(file);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->default_tags.size(), 2u);
  // Makes sure the carriage returns really reached the parsed tag. Had the reader dropped them,
  // the round trip below would pass without exercising them.
  EXPECT_NE(parsed->default_tags[1].find('\r'), std::string::npos);
  const std::string yaml = project_config_yaml(*parsed);
  EXPECT_EQ(parse_project_config(yaml), parsed) << yaml;
}

// A language gets its configured folders if it has an entry, and otherwise
// content/<language>/queue and content/<language>/blog. The fallback is the same for a language
// not listed, an empty map and an unset content_paths.
TEST(LangPaths, JoinsTheConfiguredOrDefaultFolders) {
  const ProjectConfig configured = with_langs(example_config(), {{"fr", {"posts/q", "blog"}}});
  EXPECT_EQ(lang_paths(configured, "/p", "fr"), (PostFolders{"/p/posts/q", "/p/blog"}));
  EXPECT_EQ(lang_paths(configured, "/p", "en"),
            (PostFolders{"/p/content/en/queue", "/p/content/en/blog"}));
  // A project path that already ends in a slash must not lead to a doubled one: "/p/" gives
  // "/p/content/fr/queue".
  EXPECT_EQ(lang_paths(with_langs(example_config(), {}), "/p/", "fr"),
            (PostFolders{"/p/content/fr/queue", "/p/content/fr/blog"}));
  EXPECT_EQ(lang_paths(example_config(), "/p", "fr"),
            (PostFolders{"/p/content/fr/queue", "/p/content/fr/blog"}));
  // Takes no config: the LinkedIn folders depend on just the project path and the language.
  EXPECT_EQ(linkedin_dirs("/p", "en"),
            (PostFolders{"/p/content/en/linkedin/queue", "/p/content/en/linkedin/published"}));
}

TEST(ProjectConfigYaml, PublishCommandIsAnOptionalListOfWords) {
  const std::string base = kValidFile;
  // The quoted "a b" has to stay one word, so the command is kept as separate arguments and not
  // split at spaces.
  auto parsed = parse_project_config(base + "publish_command: [hugo, --minify, \"a b\"]\n");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->publish_command, (std::vector<std::string>{"hugo", "--minify", "a b"}));
  EXPECT_EQ(parse_project_config(project_config_yaml(*parsed)), parsed);
  EXPECT_FALSE(parse_project_config(base)->publish_command);
  // A null value counts as no command and leaves the file usable, unlike the empty list below,
  // which makes the whole file unusable.
  EXPECT_FALSE(parse_project_config(base + "publish_command: ~\n")->publish_command);
  // A command that is not a non-empty list of texts makes the file unusable.
  for (const char* bad : {"publish_command: hugo\n", "publish_command: []\n",
                          "publish_command: [hugo, [x]]\n", "publish_command: {a: b}\n"})
    EXPECT_FALSE(parse_project_config(base + bad)) << bad;
  // Without a command the file keeps its seven keys.
  EXPECT_EQ(project_config_yaml(example_config()).find("publish_command"), std::string::npos);
}

// The flag in BlogSection is true for a queue folder and false for a blog folder. As fr has its
// own folders, /p/content/fr/queue belongs to no list, though it would be the default. The
// language en has no entry, yet its default folders are still recognised.
TEST(BlogSectionOf, NamesTheListThatShowsAFolder) {
  const ProjectConfig configured = with_langs(example_config(), {{"fr", {"posts/q", "blog"}}});
  struct Case {
    const char* folder;
    std::optional<BlogSection> section;
  };
  const Case cases[] = {
      {"/p/posts/q", BlogSection{"fr", true}},
      {"/p/blog", BlogSection{"fr", false}},
      {"/p/content/en/queue", BlogSection{"en", true}},
      {"/p/content/en/blog", BlogSection{"en", false}},
      {"/p/content/fr/queue", std::nullopt},
      {"/p/content/en/linkedin/queue", std::nullopt},
      {"", std::nullopt},
  };
  // Sets nothing but the folder, so the answer must come from the post's location and not from its
  // content.
  for (const Case& c : cases) {
    Post post;
    post.folder = c.folder;
    EXPECT_EQ(blog_section_of(configured, "/p", post), c.section) << c.folder;
  }
}

// Adds a shorthand for writing posts to the store tests' folder helpers. The default text opens
// with a front matter block, which is what detection looks for; tests that need a file to be
// passed over give their own text.
class ProjectFolderTest : public StoreTest {
 protected:
  void post(const std::string& rel, const std::string& text = "---\ntitle: x\n---\nbody") {
    write(rel, text);
  }
};

// Folders count as inside the project by where they really lead, with links followed. In
// "posts/../../x" the first .. undoes posts and the second leaves the project. A path through the
// link away is refused even where its last part does not exist yet, while near is accepted because
// it leads to project/inner.
TEST_F(ProjectFolderTest, ContentFoldersOutsideTheProjectGiveTheDefaultLayout) {
  // The project lies in "project"; "outside" is a sibling of it.
  mkdir("project/inner");
  mkdir("outside");
  std::filesystem::create_symlink(path("outside"), path("project/away"));
  std::filesystem::create_symlink(path("project/inner"), path("project/near"));
  const std::string project = path("project");
  // One unacceptable folder discards both: with the queue "queue" and the blog "/etc", the good
  // queue is dropped too, so a language never mixes a configured folder with a default one.
  const PostFolders defaults{project + "/content/fr/queue", project + "/content/fr/blog"};
  const struct {
    LangPaths configured;
    bool used;
  } rows[] = {
      {{"posts/queue", "posts/blog"}, true},
      {{"./queue", "near/blog"}, true},
      {{"/etc", "blog"}, false},
      {{"queue", "/etc"}, false},
      {{"../x", "blog"}, false},
      {{"queue", "posts/../../x"}, false},
      {{"..", "blog"}, false},
      {{"away", "blog"}, false},
      {{"queue", "away/blog/not-yet-made"}, false},
      {{"near/../../outside", "blog"}, false},
  };
  for (const auto& row : rows) {
    const ProjectConfig config = with_langs(example_config(), {{"fr", row.configured}});
    // Accepted folders are joined as written, so "./queue" keeps its dot and near/blog keeps the
    // link's name. The check follows links, but the result is not rewritten.
    const PostFolders expected = row.used ? PostFolders{project + "/" + row.configured.queue,
                                                        project + "/" + row.configured.blog}
                                          : defaults;
    EXPECT_EQ(lang_paths(config, project, "fr"), expected)
        << row.configured.queue << " " << row.configured.blog;
    // check_content_folder judges one folder at a time, so the row's answer needs both to pass.
    // This keeps it in agreement with what lang_paths decides for the pair.
    EXPECT_EQ(check_content_folder(project, row.configured.queue) &&
                  check_content_folder(project, row.configured.blog),
              row.used)
        << row.configured.queue << " " << row.configured.blog;
  }
}

TEST_F(ProjectFolderTest, AProjectFileNamingEtcListsTheDefaultFolders) {
  write("quillmoor.yaml", std::string(kValidFile) +
                              "content_paths:\n  langs:\n    fr:\n      queue: /etc\n"
                              "      blog: ../x\n");
  const ProjectConfig config = test::open_project_config(path());
  // Loading keeps the folders the file names, even unusable ones. The fall back to the defaults
  // happens in lang_paths, so code that reads content_paths directly sees /etc and ../x.
  ASSERT_TRUE(config.content_paths);
  EXPECT_EQ(lang_paths(config, path(), "fr"),
            (PostFolders{path() + "/content/fr/queue", path() + "/content/fr/blog"}));
}

// Answers false, without failing, for a missing or empty folder. Files with another ending are
// ignored, and the ending is matched by case, so a.MD does not count. The byte 0xE9 alone is not
// valid UTF-8, and a post containing it does not count either, despite its front matter.
TEST_F(ProjectFolderTest, FrontMatterPostsAreJudgedByTheFirstMarkdownFile) {
  EXPECT_FALSE(has_front_matter_posts(path("missing")));
  mkdir("empty");
  EXPECT_FALSE(has_front_matter_posts(path("empty")));
  post("yes/a.md");
  post("yes/notes.txt", "plain");
  EXPECT_TRUE(has_front_matter_posts(path("yes")));
  post("plain/a.md", "no front matter");
  EXPECT_FALSE(has_front_matter_posts(path("plain")));
  post("upper/a.MD");
  EXPECT_FALSE(has_front_matter_posts(path("upper")));
  post("latin/a.md", "---\ntitle: caf\xE9\n---\n");
  EXPECT_FALSE(has_front_matter_posts(path("latin")));
}

TEST_F(ProjectFolderTest, DetectionFindsLanguageFoldersAndTheirCandidates) {
  mkdir("content/fr/queue");
  post("content/fr/blog/a.md");
  mkdir("content/en/drafts");
  mkdir("content/deu/draft");
  post("content/linkedin/queue/a.md");
  post("content/assets/blog/a.md");
  // A published candidate whose first post has no front matter is passed over.
  post("content/es/blog/a.md", "no front matter");
  post("content/es/posts/a.md");
  // A language needs a folder; a plain file with a two-letter name is not taken for one.
  write("content/it", "a file, not a folder");
  // Where just one half of a pair is found, the other gets its usual name: en has drafts but no
  // blog folder, so content/en/blog is filled in. For es the posts folder wins because blog was
  // passed over. The longer names linkedin and assets are left out, although they hold queue or
  // blog folders with posts.
  EXPECT_EQ(detect_content_paths(path()), (std::map<std::string, LangPaths>{
                                              {"fr", {"content/fr/queue", "content/fr/blog"}},
                                              {"en", {"content/en/drafts", "content/en/blog"}},
                                              {"deu", {"content/deu/draft", "content/deu/blog"}},
                                              {"es", {"content/es/queue", "content/es/posts"}},
                                          }));
}

// With no language folders, a flat folder of posts is taken and filed under fr, with queue as its
// queue even though no such folder exists. Both candidates here hold a usable post, so the result
// also fixes that _posts comes before articles.
TEST_F(ProjectFolderTest, DetectionFallsBackToAFlatPostsFolder) {
  post("_posts/a.md");
  post("articles/a.md");
  EXPECT_EQ(detect_content_paths(path()),
            (std::map<std::string, LangPaths>{{"fr", {"queue", "_posts"}}}));
  // An empty folder under content does not count as a layout, so the flat folder is still found.
  mkdir("content/xx");
  EXPECT_EQ(detect_content_paths(path()).at("fr").blog, "_posts");
  EXPECT_TRUE(detect_content_paths(path("missing")).empty());
}

TEST_F(ProjectFolderTest, LoadingWritesADetectedLayoutOnceWhenThereIsNoFile) {
  mkdir("content/fr/queue");
  post("content/fr/blog/a.md");
  const ProjectConfig expected =
      with_langs(default_project_config(), {{"fr", {"content/fr/queue", "content/fr/blog"}}});
  EXPECT_EQ(test::open_project_config(path()), expected);
  ASSERT_TRUE(exists("quillmoor.yaml"));
  const std::string written = read("quillmoor.yaml");
  EXPECT_TRUE(written.starts_with("site_name: Plenvo\nsite_url: https://plenvo.com\n")) << written;
  EXPECT_NE(written.find("content_paths:\n  langs:\n    fr:\n      queue: content/fr/queue\n"),
            std::string::npos);

  // Later calls read the file back and neither detect nor write again.
  mkdir("content/en/queue");
  // Sets the file's time back to the clock's epoch. A second write would move it forward even if
  // the bytes were the same, which comparing the text alone could not show.
  std::filesystem::last_write_time(path("quillmoor.yaml"), std::filesystem::file_time_type{});
  EXPECT_EQ(test::open_project_config(path()), expected);
  EXPECT_EQ(read("quillmoor.yaml"), written);
  EXPECT_EQ(std::filesystem::last_write_time(path("quillmoor.yaml")),
            std::filesystem::file_time_type{});
  // Also shows that writing leaves no other entry behind in the project folder.
  EXPECT_EQ(names(), (std::set<std::string>{"content", "quillmoor.yaml"}));
}

TEST_F(ProjectFolderTest, LoadingAddsTheDetectedLayoutToAUsableFileKeepingTheRestByteForByte) {
  const std::string original = std::string("# a comment\nextra: 1\n") + kValidFile;
  const ProjectConfig expected =
      with_langs(example_config(), {{"en", {"content/en/queue", "content/en/blog"}}});
  mkdir("content/en/queue");
  struct Case {
    const char* name;
    std::string text;
    std::string kept_before;  // what the written file starts with
    std::string kept_after;   // and ends with
  };
  // The added block must start on its own line, so a file ending in "# last" first gets a line
  // end. In the third row the line "content_paths: ~  # later" is replaced where it stands, with
  // its comment, so the comment above it and all of kValidFile below stay untouched.
  const Case cases[] = {
      {"no folders: they are added at the end", original, original, ""},
      {"no line end at the end", original + "# last", original + "# last\n", ""},
      {"folders left empty: that line gives way to them",
       "# a comment\ncontent_paths: ~  # later\n" + std::string(kValidFile), "# a comment\n",
       kValidFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("quillmoor.yaml", c.text);
    EXPECT_EQ(test::open_project_config(path()), expected);
    const std::string written = read("quillmoor.yaml");
    EXPECT_EQ(parse_project_config(written), expected);
    EXPECT_TRUE(written.starts_with(c.kept_before)) << written;
    EXPECT_TRUE(written.ends_with(c.kept_after)) << written;
    // The second load finds the folders in the file and so must not add them again.
    EXPECT_EQ(test::open_project_config(path()), expected);
    EXPECT_EQ(read("quillmoor.yaml"), written) << "a file with its folders is left alone";
  }
}

// Opening a project must not leave traces when there is no layout to record: no file appears, the
// missing folder is not created, and a valid file without content_paths stays as it is.
TEST_F(ProjectFolderTest, WithoutADetectedLayoutNothingIsWritten) {
  EXPECT_EQ(test::open_project_config(path()), default_project_config());
  EXPECT_EQ(test::open_project_config(path("missing")), default_project_config());
  EXPECT_TRUE(names().empty());
  write("quillmoor.yaml", kValidFile);
  EXPECT_EQ(test::open_project_config(path()), example_config());
  EXPECT_EQ(read("quillmoor.yaml"), kValidFile);
}

// A file that cannot be used is left for its owner to mend, while the load still returns working
// settings: the defaults with the layout found on disk. These texts name no content folders, so
// detection supplies them.
TEST_F(ProjectFolderTest, AnUnusableFileGivesTheDefaultsAndIsNeverRewritten) {
  mkdir("content/fr/queue");
  const ProjectConfig detected =
      with_langs(default_project_config(), {{"fr", {"content/fr/queue", "content/fr/blog"}}});
  std::string without_prompt = kValidFile;
  // Erases from the key to the end of the text, so social_enabled goes as well.
  without_prompt.erase(without_prompt.find("system_prompt"));
  for (const std::string& text :
       {without_prompt, std::string("site_name: [\n"), std::string("caf\xE9: 1\n")}) {
    write("quillmoor.yaml", text);
    EXPECT_EQ(test::open_project_config(path()), detected);
    EXPECT_EQ(read("quillmoor.yaml"), text);
  }
  std::filesystem::remove(path("quillmoor.yaml"));
  // A folder bearing the file's name is handled like an unusable file and must not be removed or
  // replaced.
  mkdir("quillmoor.yaml");
  EXPECT_EQ(test::open_project_config(path()), detected);
  EXPECT_TRUE(std::filesystem::is_directory(path("quillmoor.yaml")));
}

TEST_F(ProjectFolderTest, AFileWithWindowsLineEndsKeepsEveryValueWhenWrittenBack) {
  const std::string lf =
      "site_name: \"Site — \\\"quoted\\\"\"\n"
      "site_url: https://example.com\n"
      "author: 'Ann O''Neil'\n"
      "default_tags:\n  - one\n  - \"two words\"\n  - \"2024\"\n"
      "system_prompt: |\n  First line.\n  Second line.\n"
      "social_enabled: false\n";
  std::string crlf;
  // Turns each line end into a carriage return and a line feed and copies other characters as they
  // are.
  for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ProjectConfig expected = example_config();
  expected.site_name = "Site — \"quoted\"";
  expected.author = "Ann O'Neil";
  expected.default_tags = {"one", "two words", "2024"};
  // The block text expects plain line feeds for both versions, as YAML turns a CRLF line break
  // into a single line feed.
  expected.system_prompt = "First line.\nSecond line.\n";
  ASSERT_EQ(parse_project_config(lf), expected);
  EXPECT_EQ(parse_project_config(crlf), expected);

  // Loading adds the detected layout and writes the file back.
  write("quillmoor.yaml", crlf);
  mkdir("content/fr/queue");
  const ProjectConfig with_layout =
      with_langs(expected, {{"fr", {"content/fr/queue", "content/fr/blog"}}});
  EXPECT_EQ(test::open_project_config(path()), with_layout);
  EXPECT_EQ(parse_project_config(read("quillmoor.yaml")), with_layout);
  EXPECT_EQ(test::open_project_config(path()), with_layout);
}

// Folders given in the file win over those on disk: content/fr/queue exists, yet the result names
// just en.
TEST_F(ProjectFolderTest, AFileWithLayoutIsReturnedAsWritten) {
  write("quillmoor.yaml",
        std::string(kValidFile) + "content_paths:\n  langs:\n    en: {queue: a, blog: b}\n");
  mkdir("content/fr/queue");
  EXPECT_EQ(test::open_project_config(path()), with_langs(example_config(), {{"en", {"a", "b"}}}));
}

}  // namespace
}  // namespace quillmoor::test

namespace quillmoor::test {
namespace {

// A site generator's folder without a project file: the file written takes the site's own
// facts, and none of the built-in defaults.
TEST_F(ProjectFolderTest, AGeneratorSiteGetsAProjectFileFromItsConfiguration) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    const char* site_name;
    const char* site_url;
    const char* author;
    // Null where the prompt need not name a language; the check is then skipped.
    const char* languages;
    // Why the site's configuration could not be read.
    const char* problem = "";
  };
  const Case cases[] = {
      {"hugo toml",
       {{"hugo.toml",
         "baseURL = 'https://example.org/'\ntitle = \"L'atelier\"\ndefaultContentLanguage = "
         "'fr'\n[params]\n  author = 'Marie Curie'\n[languages.en]\n  weight = 2\n"
         "[languages.fr]\n  weight = 1\n"}},
       "L'atelier",
       "https://example.org/",
       "Marie Curie",
       "It is written in French and English."},
      {"hugo yaml in config/_default",
       {{"config/_default/hugo.yaml", "baseurl: https://example.net\ntitle: Notes\n"},
        {"config/_default/params.yaml", "author:\n  name: Ann Lee\n  email: ann@example.net\n"},
        {"config/_default/languages.yaml", "en:\n  weight: 1\nde:\n  weight: 2\n"}},
       "Notes",
       "https://example.net",
       "Ann Lee",
       "It is written in English and German."},
      {"hugo json, title only per language",
       {{"config.json",
         R"({"baseURL": "https://x.example", "languages": {"fr": {"title": "Mon site"}}})"}},
       "Mon site",
       "https://x.example",
       "",
       "It is written in French."},
      {"jekyll",
       {{"_config.yml",
         "title: Field notes\nurl: https://example.com/\nbaseurl: /blog\nauthor: Sam\n"
         "languages: [\"fr\", \"en\"]\n"}},
       "Field notes",
       "https://example.com/blog",
       "Sam",
       "It is written in French and English."},
      {"unreadable configuration",
       {{"_config.yml", "title: [\n"}},
       "",
       "",
       "",
       nullptr,
       "_config.yml is not valid YAML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous row's folder; its quillmoor.yaml would otherwise be read back and
    // nothing would be created.
    std::filesystem::remove_all(path());
    for (const auto& [rel, text] : c.files) write(rel, text);
    const LoadedProjectConfig loaded = test::open_project_file(path());
    EXPECT_EQ(loaded.report, (ProjectFileReport{ProjectFileEvent::CreatedFromSite, c.problem}));
    EXPECT_EQ(project_file_notice(loaded.report),
              *c.problem ? std::string("Created quillmoor.yaml, but the site's configuration "
                                       "could not be read: ") +
                               c.problem
                         : std::string("Created quillmoor.yaml from the site's configuration"));
    const auto written = parse_project_config(read("quillmoor.yaml"));
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, loaded.config);
    EXPECT_EQ(written->site_name, c.site_name);
    EXPECT_EQ(written->site_url, c.site_url);
    EXPECT_EQ(written->author, c.author);
    EXPECT_TRUE(written->default_tags.empty());
    EXPECT_TRUE(written->social_enabled);
    const std::string text = read("quillmoor.yaml");
    // The loop's initialiser keeps the defaults alive while their texts are searched for. The
    // search covers the whole file, so a default name left inside the system prompt is caught too.
    for (const ProjectConfig defaults = default_project_config();
         const std::string& foreign : {defaults.site_name, defaults.site_url, defaults.author})
      EXPECT_EQ(text.find(foreign), std::string::npos) << foreign;
    // Skips an empty name, since an empty text is found in any string and the check would prove
    // nothing.
    if (*c.site_name) EXPECT_NE(written->system_prompt.find(c.site_name), std::string::npos);
    if (c.languages) EXPECT_NE(written->system_prompt.find(c.languages), std::string::npos);

    // The next load reads the file and has nothing to tell.
    EXPECT_EQ(test::open_project_file(path()).report, ProjectFileReport{});
  }
}

TEST_F(ProjectFolderTest, AFolderWithoutAGeneratorGetsTheDefaultsAndSaysSo) {
  mkdir("content/fr/queue");
  post("content/fr/blog/a.md");
  const LoadedProjectConfig loaded = test::open_project_file(path());
  // The built-in defaults are used just because no generator's configuration is present; the
  // detected folders are what cause a file to be written at all.
  EXPECT_EQ(loaded.config, with_langs(default_project_config(),
                                      {{"fr", {"content/fr/queue", "content/fr/blog"}}}));
  EXPECT_EQ(project_file_notice(loaded.report), "Created quillmoor.yaml with the default settings");
  EXPECT_EQ(test::open_project_file(path()).report, ProjectFileReport{});

  // Nothing written, nothing to tell.
  std::filesystem::remove_all(path());
  EXPECT_EQ(test::open_project_file(path()).report, ProjectFileReport{});
  EXPECT_EQ(test::open_project_file(path("missing")).report, ProjectFileReport{});
}

// The notice names the first problem met, so a file with nothing but folders is reported for
// site_name although other keys are missing too. Where the folders can still be read, they are
// kept and the remaining settings become the defaults.
TEST_F(ProjectFolderTest, AnUnusableFileNamesItsReasonAndKeepsItsContentFolders) {
  const std::string folders = "content_paths:\n  langs:\n    fr: {queue: q, blog: posts}\n";
  std::string without_prompt = kValidFile;
  // Removes exactly one line: "system_prompt: Be brief." is 24 characters and its line end makes
  // 25, so social_enabled stays and the prompt is the one key missing. The lengths 19, 5 and 10 in
  // the rows likewise cover the address, false and the tag list.
  without_prompt.erase(without_prompt.find("system_prompt"), 25);
  const struct {
    std::string text;
    const char* notice;
    // False also for the file with aliases: it does contain readable folders, but aliases rule out
    // the whole text, so none of it is used.
    bool keeps_folders;
  } rows[] = {
      {folders, "quillmoor.yaml is not used: it has no site_name", true},
      {without_prompt + folders, "quillmoor.yaml is not used: it has no system_prompt", true},
      {std::string(kValidFile).replace(std::string(kValidFile).find("https"), 19, "[a, b]") +
           folders,
       "quillmoor.yaml is not used: site_url is not a text", true},
      {std::string(kValidFile).replace(std::string(kValidFile).find("false"), 5, "maybe") + folders,
       "quillmoor.yaml is not used: social_enabled is not true or false", true},
      {std::string(kValidFile) + "default_tags: x\n" + folders,
       nullptr /* the first of repeated keys counts */, true},
      {std::string(kValidFile).replace(std::string(kValidFile).find("[one"), 10, "one") + folders,
       "quillmoor.yaml is not used: default_tags is not a list of texts", true},
      {std::string(kValidFile) + "publish_command: make\n" + folders,
       "quillmoor.yaml is not used: publish_command is not a list of words", true},
      {std::string(kValidFile) + "content_paths: [fr]\n",
       "quillmoor.yaml is not used: content_paths is not langs with a queue and a blog folder "
       "each",
       false},
      {std::string(kValidFile) + "extra: &e [a]\nmore: *e\n" + folders,
       "quillmoor.yaml is not used: it uses YAML aliases", false},
      {"site_name: [\n", "quillmoor.yaml is not used: it is not valid YAML", false},
      {"- a\n- list\n", "quillmoor.yaml is not used: it is not a YAML mapping", false},
      {"caf\xE9: 1\n", "quillmoor.yaml is not used: it is not UTF-8 text", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    write("quillmoor.yaml", row.text);
    const LoadedProjectConfig loaded = test::open_project_file(path());
    // A row without a notice is a usable file, so there is nothing to report and no fallback to
    // compare.
    if (!row.notice) {
      EXPECT_EQ(loaded.report, ProjectFileReport{});
      continue;
    }
    EXPECT_EQ(project_file_notice(loaded.report), row.notice);
    ProjectConfig expected = default_project_config();
    // No content folders exist in this test, so detection adds nothing and the other rows expect
    // the bare defaults.
    if (row.keeps_folders) expected = with_langs(expected, {{"fr", {"q", "posts"}}});
    EXPECT_EQ(loaded.config, expected);
    EXPECT_EQ(read("quillmoor.yaml"), row.text) << "never rewritten";
  }
  std::filesystem::remove(path("quillmoor.yaml"));
  mkdir("quillmoor.yaml");
  EXPECT_EQ(project_file_notice(test::open_project_file(path()).report),
            "quillmoor.yaml is not used: it is a folder");
}

// The file to be saved over lacks required keys, so loading would not use it, yet saving can still
// fill it in. The settings replace their own keys, while extra, the content folders and the
// publish command are carried over from the file.
TEST_F(ProjectFolderTest, SavingSettingsKeepsTheOtherKeysOfTheFile) {
  write("quillmoor.yaml",
        "# comment\nsite_name: Old\nextra:\n  nested: [1, \"2\"]\ncontent_paths:\n  langs:\n"
        "    fr: {queue: q, blog: \"2024\"}\npublish_command: [hugo, --minify]\n");
  ProjectConfig settings = example_config();
  settings.default_tags = {};
  settings.content_paths = ContentPaths{};  // not the file's: never written by a save
  ASSERT_TRUE(save_project_settings(path(), settings));
  const std::string text = read("quillmoor.yaml");
  const auto saved = parse_project_config(text);
  ASSERT_TRUE(saved) << text;
  // The folder "2024" must still be text after the save, so carried-over values have to keep their
  // quotes or an equal form.
  ProjectConfig expected = with_langs(settings, {{"fr", {"q", "2024"}}});
  expected.publish_command = std::vector<std::string>{"hugo", "--minify"};
  EXPECT_EQ(*saved, expected);
  // Saving keeps the order of the existing keys but not the comment at the top, unlike loading,
  // which adds a layout and leaves the other bytes alone.
  EXPECT_TRUE(text.starts_with("site_name: Site\nextra:")) << text;
  EXPECT_NE(text.find("nested"), std::string::npos) << text;

  // Without a file, the whole configuration is written.
  std::filesystem::remove(path("quillmoor.yaml"));
  ASSERT_TRUE(save_project_settings(path(), example_config()));
  EXPECT_EQ(parse_project_config(read("quillmoor.yaml")), example_config());

  // A file that is not a mapping is not replaced.
  write("quillmoor.yaml", "- a\n");
  // Compares with the whole error, so the text shown to the user is fixed along with the failure.
  EXPECT_EQ(save_project_settings(path(), example_config()),
            fail("quillmoor.yaml is not saved: it is not a YAML mapping"));
  EXPECT_EQ(read("quillmoor.yaml"), "- a\n");
}

}  // namespace
}  // namespace quillmoor::test
