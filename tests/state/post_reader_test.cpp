/*
 * Checks how Markdown files become blog and LinkedIn posts, one by one and as whole lists, and how
 * a project's folders fill its lists. A single read gives the text and teasers; a list entry is
 * the same post without them, so the tests bring a read post to its listed form before comparing.
 * Values the file lacks come from the list it belongs to, or from the file name. Files that are no
 * text, no regular files or too large must neither stop a list nor spoil the posts beside them.
 */
#include "state/project/post_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "state/project/project_config.h"
#include "support/open_project.h"
#include "support/store_test.h"

namespace quillmoor::test {
namespace {

// `post` as a list holds it: without its text.
Post as_listed(Post post) {
  post.raw.clear();
  post.body.clear();
  // The mark takes part in the comparison with list entries, so clearing the texts alone would not
  // make the two equal.
  post.listed_only = true;
  return post;
}

TEST(ParseSocialPosts, NeedsBothStrings) {
  // Other members, whatever they hold, are passed over, and escaped quotes come out as plain ones.
  EXPECT_EQ(parse_social_sidecar(R"({"linkedin": "L \"q\"", "twitter": "T", "x": {"y": []}})"),
            (SocialPosts{"L \"q\"", "T"}));
  // A missing member, a number or null in place of a string, an array, cut text, no text and
  // binary data all end the same way: no teasers, not half of them.
  for (const char* bad : {R"({"linkedin": "L"})", R"({"linkedin": "L", "twitter": 3})",
                          R"({"linkedin": null, "twitter": "T"})", R"(["L", "T"])", "{", "",
                          "\x7f\x45\x4c\x46\x02\x01"})
    EXPECT_EQ(parse_social_sidecar(bad), std::nullopt) << bad;
  // A sidecar is read as JSON readers commonly do: a repeated member's last value counts.
  EXPECT_EQ(parse_social_sidecar(R"({"linkedin": 1, "twitter": "T", "linkedin": "L"})"),
            (SocialPosts{"L", "T"}));
}

class PostFilesTest : public StoreTest {};

TEST_F(PostFilesTest, ReadsAPostWithItsDefaults) {
  write("q/hello.md", "---\ntitle: \"Hello\"\nlang: en\n---\n\n\nBody");
  auto post = read_post(path("q/hello.md"));
  ASSERT_TRUE(post);
  EXPECT_EQ(post->file_name, "hello.md");
  EXPECT_EQ(post->title, "Hello");
  EXPECT_EQ(post->lang, "en");
  EXPECT_EQ(post->status, "draft");
  EXPECT_EQ(post->description, "");
  EXPECT_EQ(post->tags, "");
  EXPECT_EQ(post->date, "");
  // The line breaks after the closing line are dropped from the body, while raw keeps the file
  // byte for byte.
  EXPECT_EQ(post->body, "Body");
  EXPECT_EQ(post->raw, "---\ntitle: \"Hello\"\nlang: en\n---\n\n\nBody");
  EXPECT_EQ(post->folder, path("q"));
  EXPECT_FALSE(post->social);
  EXPECT_FALSE(post->draft);

  write("q/hugo.md", "---\ntitle: x\ndraft: true\n---\nBody");
  // `draft: true` sets a flag of its own, apart from the status text.
  EXPECT_TRUE(read_post(path("q/hugo.md"))->draft);

  write("q/tagged.md", "---\ntitle: \"Tagged\"\ntags: [seo, \"ai\"]\n---\nBody");
  post = read_post(path("q/tagged.md"));
  ASSERT_TRUE(post);
  EXPECT_EQ(post->tags, "seo, ai") << "the list read as YAML, its items joined";

  write("q/crlf.md", "---\r\ntitle: \"Hello\"\r\nlang: en\r\n---\r\n\r\nBody");
  post = read_post(path("q/crlf.md"));
  ASSERT_TRUE(post);
  EXPECT_EQ(post->title, "Hello");
  EXPECT_EQ(post->lang, "en");
  // Only plain line feeds are dropped at the start of the body, so the carriage return right after
  // the closing line keeps both breaks in place.
  EXPECT_EQ(post->body, "\r\n\r\nBody");

  // Without front matter the words "lang: de" are just text: the language is the default and the
  // title is the file name.
  write("q/plain.md", "Just text, lang: de");
  post = read_post(path("q/plain.md"));
  ASSERT_TRUE(post);
  EXPECT_EQ(post->title, "plain.md");
  EXPECT_EQ(post->lang, "fr");
  EXPECT_EQ(post->body, post->raw);

  // An opening line that is never closed starts no front matter, so the title in it is not used
  // and the whole file is the body.
  write("q/open.md", "---\ntitle: never closed\n");
  post = read_post(path("q/open.md"));
  ASSERT_TRUE(post);
  EXPECT_EQ(post->title, "open.md");
  EXPECT_EQ(post->body, "---\ntitle: never closed\n");
}

TEST_F(PostFilesTest, ReadsRealFrontMatterAsItIsShown) {
  // A title of null, "~" or nothing counts as missing, so the file name stands in; language and
  // status then fall back to the list. broken.md is not valid YAML, yet its title, its unclosed
  // description and its language are still found.
  struct Case {
    const char* name;
    std::string text;
    const char* title;
    const char* description;
    const char* date;
    const char* lang;
    const char* status;
    bool draft;
  };
  // Read for the English published list: its defaults are "en" and "published".
  const Case cases[] = {
      {"quoted.md", "---\ntitle: \"Quoted\"\nlang: fr\nstatus: draft\n---\n", "Quoted", "", "",
       "fr", "draft", false},
      {"single.md", "---\ntitle: '5 conseils pour l''\u00e9t\u00e9'\ndescription: 'It''s'\n---\n",
       "5 conseils pour l'\u00e9t\u00e9", "It's", "", "en", "published", false},
      {"folded.md",
       "---\ntitle: >-\n  A folded\n  title\ndescription: |\n  Line one\n  Line two\n---\nBody",
       "A folded title", "Line one\nLine two", "", "en", "published", false},
      {"entities.md",
       "---\ntitle: \"Caf&eacute;&nbsp;&amp; th&#233;\"\ndescription: "
       "l&#39;&eacute;t&eacute;\n---\n",
       "Caf\u00e9\u00a0& th\u00e9", "l'\u00e9t\u00e9", "", "en", "published", false},
      {"bom.md", "\xEF\xBB\xBF---\ntitle: Marked\n---\n", "Marked", "", "", "en", "published",
       false},
      {"blank.md", "\n\n---\ntitle: After blank lines\ndraft: true\n---\n", "After blank lines", "",
       "", "en", "published", true},
      {"toml.md",
       "+++\ntitle = \"Toml &amp; more\"\ndate = 2024-03-05T10:00:00+01:00\ndraft = true\n"
       "lang = \"fr\"\ntags = [\"a\", \"b\"]\n+++\nBody",
       "Toml & more", "", "2024-03-05", "fr", "published", true},
      {"iso.md", "---\ndate: 2024-03-05T10:00:00+01:00\ndraft: True\n---\n", "iso.md", "",
       "2024-03-05", "en", "published", true},
      {"jekyll-time.md", "---\ndate: 2024-03-05 10:00:00 +0100\ndraft: false\n---\n",
       "jekyll-time.md", "", "2024-03-05", "en", "published", false},
      {"written.md", "---\ndate: le 5 mars\n---\n", "written.md", "", "le 5 mars", "en",
       "published", false},
      {"2024-03-05-jekyll.md", "---\ntitle: Named\n---\n", "Named", "", "2024-03-05", "en",
       "published", false},
      {"2024-03-05-dated.md", "---\ndate: 2023-01-02\n---\n", "2024-03-05-dated.md", "",
       "2023-01-02", "en", "published", false},
      {"broken.md", "---\ntitle: Broken: yaml: here\ndescription: \"Open\nlang: fr\n---\n",
       "Broken: yaml: here", "Open", "", "fr", "published", false},
      {"null.md", "---\ntitle: ~\nlang:\nstatus: null\n---\n", "null.md", "", "", "en", "published",
       false},
      {"spaced.md", "---\ntitle : Spaced key\n\"status\": draft\n---\n", "Spaced key", "", "", "en",
       "draft", false},
      {"json.md",
       "{\n  \"title\": \"Json &amp; more\",\n  \"date\": \"2024-03-05T10:00:00+01:00\",\n"
       "  \"draft\": true,\n  \"lang\": \"fr\"\n}\nBody",
       "Json & more", "", "2024-03-05", "fr", "published", true},
  };
  // All files are written before the folder is listed once, so each case is compared with an entry
  // of the same list.
  for (const auto& c : cases) write(std::string("en/") + c.name, c.text);
  const ListDefaults list{.lang = "en", .published = true};
  const auto posts = list_posts(path("en"), {}, list);
  // Even the broken front matter must leave its post in the list.
  ASSERT_EQ(posts.size(), std::size(cases));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto post = read_post(path("en/") + c.name, list);
    ASSERT_TRUE(post);
    // The entry is looked for by its value, because the list is in the order of the file names and
    // not of the cases.
    EXPECT_EQ(std::ranges::count(posts, as_listed(*post)), 1) << "listing reads as read_post does";
    EXPECT_EQ(post->title, c.title);
    EXPECT_EQ(post->description, c.description);
    EXPECT_EQ(post->date, c.date);
    EXPECT_EQ(post->lang, c.lang);
    EXPECT_EQ(post->status, c.status);
    EXPECT_EQ(post->draft, c.draft);
    // Entities, the byte order mark and blank lines are dealt with only in the fields; saving the
    // raw text again would lose nothing.
    EXPECT_EQ(post->raw, c.text) << "the file's text stays as it is";
  }
}

// The same two files are read as blog posts and as LinkedIn posts, and both readers must apply the
// list's language and status alike.
TEST_F(PostFilesTest, MissingLangAndStatusComeFromTheList) {
  write("l/bare.md", "---\ntopic: Bare\ndate: 2025-01-02\n---\nBody");
  write("l/set.md", "---\ntopic: Set\ndate: 2025-01-01\nlang: fr\nstatus: draft\n---\nBody");
  struct Case {
    ListDefaults list;
    const char* status;
  };
  for (const auto& c : {Case{{.lang = "en", .published = false}, "draft"},
                        Case{{.lang = "en", .published = true}, "published"}}) {
    const auto blog = read_post(path("l/bare.md"), c.list);
    const auto linkedin = read_linkedin_post(path("l/bare.md"), c.list);
    EXPECT_EQ(blog->lang, "en");
    EXPECT_EQ(blog->status, c.status);
    EXPECT_EQ(linkedin->lang, "en");
    EXPECT_EQ(linkedin->status, c.status);
    // bare.md comes first because its date is a day later than that of set.md.
    EXPECT_EQ(list_linkedin_posts(path("l"), c.list),
              (std::vector{*linkedin, *read_linkedin_post(path("l/set.md"), c.list)}));
    // What the file says itself wins over the list, even a draft in a published list.
    EXPECT_EQ(read_post(path("l/set.md"), c.list)->lang, "fr");
    EXPECT_EQ(read_post(path("l/set.md"), c.list)->status, "draft");
  }
}

TEST_F(PostFilesTest, UnreadableFilesAreNoPosts) {
  // The byte E9 followed by a line break is not valid UTF-8, and such a file is no post instead of
  // one with damaged text.
  write("q/latin1.md", "---\ntitle: caf\xE9\n---\n");
  mkdir("q/dir.md");
  EXPECT_FALSE(read_post(path("q/latin1.md")));
  EXPECT_FALSE(read_post(path("q/dir.md")));
  EXPECT_FALSE(read_post(path("q/missing.md")));
  EXPECT_FALSE(read_linkedin_post(path("q/latin1.md")));
}

TEST_F(PostFilesTest, ABrokenSidecarOnlyLeavesTheTeasersOut) {
  write("q/x.md", "---\ntitle: X\n---\nBody");
  // The long run of brackets would use up the stack of a parser that calls itself for each level
  // without a limit. The last text gives its length, 10, because it begins with a NUL, at which a
  // plain C string would end.
  const std::string broken[] = {
      R"({"linkedin": "L"})",
      R"({"linkedin": "L", "twitter": false})",
      "not json",
      "{\"linkedin\": \"caf\xE9\", \"twitter\": \"T\"}",
      std::string(200000, '['),
      std::string("\0\1\2\3binary", 10),
  };
  for (const auto& text : broken) {
    // Each text replaces the sidecar before it, so one post goes through all the cases.
    write("q/x.social.json", text);
    auto post = read_post(path("q/x.md"));
    ASSERT_TRUE(post);
    EXPECT_FALSE(post->social);
    EXPECT_EQ(post->title, "X");
    ASSERT_EQ(list_posts(path("q")).size(), 1u);
  }
  // The file has to go before a folder can take its name, and further down the empty folder has to
  // go before the file.
  std::filesystem::remove(path("q/x.social.json"));
  mkdir("q/x.social.json");
  EXPECT_FALSE(read_post(path("q/x.md"))->social);
  EXPECT_EQ(list_posts(path("q")).size(), 1u);

  std::filesystem::remove(path("q/x.social.json"));
  write("q/x.social.json", R"({"linkedin": "L", "twitter": "T"})");
  EXPECT_EQ(read_post(path("q/x.md"))->social, (SocialPosts{"L", "T"}));
  // Teasers are read with the single post only, so a list need not open a second file for each
  // entry.
  EXPECT_FALSE(list_posts(path("q")).at(0).social) << "a listed post leaves its teasers out";
}

TEST_F(PostFilesTest, AFolderReadInPartsListsEveryPostInByteOrderOnce) {
  // More posts than one part of a folder takes, a few of them no posts at all.
  std::vector<std::string> expected;
  // 7919 shares no factor with 10,000, so each number comes up once but out of order: 0, 7919,
  // 5838 and so on. The files are thus not created in the order expected of the list.
  for (int i = 0; i < 10'000; ++i) {
    const std::string name = "p" + std::to_string(i * 7919 % 10'000) + ".md";
    // Every thousandth file, ten in all, is not valid UTF-8, which leaves 9,990 posts.
    if (i % 1000 == 999) {
      write("q/" + name, "caf\xE9");
      continue;
    }
    write("q/" + name, "---\ntitle: " + name + "\n---\n");
    expected.push_back(name);
  }
  // Strings compare byte by byte, so p10.md comes before p2.md.
  std::ranges::sort(expected);
  std::vector<std::string> listed;
  for (const Post& post : list_posts(path("q"))) {
    // Each title repeats its file name, so an entry that got the contents of another file would be
    // noticed.
    EXPECT_EQ(post.title, post.file_name);
    listed.push_back(post.file_name);
  }
  EXPECT_EQ(listed, expected);
}

// In byte order capitals come before small letters, "-" before "." and so post-2.md before
// post.md, and "é", whose first byte is C3, after them all.
TEST_F(PostFilesTest, ListsMarkdownPostsInByteOrder) {
  for (const char* name : {"b.md", "A.md", "a.md", "post.md", "post-2.md", "é.md"})
    write(std::string("q/") + name, "text");
  // Only the small-letter extension ".md" counts, with a name before it; the files from here on
  // are left out of the list.
  write("q/upper.MD", "text");
  write("q/long.markdown", "text");
  write("q/x.social.json", "{}");
  write("q/.md", "text");
  write("q/latin1.md", "caf\xE9");
  mkdir("q/folder.md");
  std::vector<std::string> listed;
  for (const Post& post : list_posts(path("q"))) listed.push_back(post.file_name);
  EXPECT_EQ(listed,
            (std::vector<std::string>{"A.md", "a.md", "b.md", "post-2.md", "post.md", "é.md"}));
  // A folder that is missing and a path that is a file both give an empty list, not an error.
  EXPECT_TRUE(list_posts(path("missing")).empty());
  EXPECT_TRUE(list_posts(path("q/b.md")).empty());
}

// Posts are sorted by date with the latest first, and those without a date come last.
TEST_F(PostFilesTest, ListsLinkedInPostsNewestFirst) {
  write("l/a.md", "---\ntopic: Undated\n---\nA");
  write("l/b.md", "---\ndate: \"2025-03-01\"\n---\nB");
  write("l/c.md", "---\ndate: 2025-03-10\nlang: en\nstatus: published\n---\n\nC");
  write("l/d.md", "no front matter");
  const auto posts = list_linkedin_posts(path("l"));
  ASSERT_EQ(posts.size(), 4u);
  EXPECT_EQ(posts[0].file_name, "c.md");
  EXPECT_EQ(posts[0].lang, "en");
  EXPECT_EQ(posts[0].status, "published");
  EXPECT_EQ(posts[0].body, "C");
  EXPECT_EQ(posts[1].date, "2025-03-01");
  // Without a topic the file name is shown, as with a blog post's missing title.
  EXPECT_EQ(posts[1].topic, "b.md");
  // The two undated posts keep their listing order, whatever it is.
  std::set<std::string> undated{posts[2].file_name, posts[3].file_name};
  EXPECT_EQ(undated, (std::set<std::string>{"a.md", "d.md"}));
  EXPECT_EQ(read_linkedin_post(path("l/a.md"))->topic, "Undated");
}

TEST_F(PostFilesTest, HostileFilesDoNotStopTheList) {
  // Many lines, within the size of a front matter that is read.
  std::string huge = "---\n";
  // The keys add up to nearly 800,000 bytes, and the title stands after the last of them, so it is
  // found only if the whole front matter is read.
  for (int i = 0; i < 50000; ++i) huge += "key" + std::to_string(i) + ": value\n";
  huge += "title: Found\n---\nbody";
  write("q/huge.md", huge);
  // The length is given because the text ends in NUL bytes that would otherwise be lost. It is not
  // valid UTF-8, so the file is no post.
  write("q/junk.md", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11));
  write("q/ok.md", "---\ntitle: OK\n---\n");
  const auto posts = list_posts(path("q"));
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].title, "Found");
  EXPECT_EQ(posts[1].title, "OK");
}

// The type of a file is judged after links are followed: link.md leads to a regular file and is
// read, zero.md leads to a device and is not.
TEST_F(PostFilesTest, OnlyRegularFilesAreReadAsPosts) {
  write("q/ok.md", "---\ntitle: OK\n---\n");
  // Reading /dev/zero never comes to an end, so without a check of the type the list would not
  // return.
  std::filesystem::create_symlink("/dev/zero", path("q/zero.md"));
  std::filesystem::create_symlink("/dev/zero", path("q/ok.social.json"));
  // Opening a pipe to read normally waits for a writer, and none ever comes here.
  ASSERT_EQ(::mkfifo(path("q/pipe.md").c_str(), 0600), 0);
  mkdir("q/folder.md");
  std::filesystem::create_symlink(path("q/ok.md"), path("q/link.md"));

  const auto posts = list_posts(path("q"));
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].file_name, "link.md") << "a link to a regular file is read";
  EXPECT_EQ(posts[1].file_name, "ok.md");
  EXPECT_EQ(posts[1].social, std::nullopt);
  const auto linkedin = list_linkedin_posts(path("q"));
  ASSERT_EQ(linkedin.size(), 2u);
  // A single read has to refuse them as well, since it may be given a path that no list holds.
  for (const char* name : {"zero.md", "pipe.md", "folder.md"}) {
    EXPECT_EQ(read_post(path("q/") + name), std::nullopt) << name;
    EXPECT_EQ(read_linkedin_post(path("q/") + name), std::nullopt) << name;
  }
}

TEST_F(PostFilesTest, AFileOver16MiBIsListedByItsNameOnly) {
  const std::string front_matter = "---\ntitle: Big\ntopic: Big\ndate: \"2025-01-01\"\n---\n";
  // The filler is shortened by the length of the front matter, so the file is 16,777,216 bytes
  // exactly and still read in full: the limit itself is allowed.
  write("q/at-limit.md", front_matter + std::string((16 << 20) - front_matter.size(), 'x'));
  write("q/big.md", front_matter + std::string(17 << 20, 'x'));

  const auto posts = list_posts(path("q"));
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].title, "Big");
  EXPECT_FALSE(posts[0].too_large);
  const Post& big = posts[1];
  // A file above the limit keeps its place in the list, marked, with its own name as the title.
  // The title and date in its front matter are not taken, although they stand within the first few
  // bytes.
  EXPECT_TRUE(big.too_large);
  EXPECT_EQ(big.file_name, "big.md");
  EXPECT_EQ(big.title, "big.md");
  EXPECT_EQ(big.date, "");
  EXPECT_EQ(big.raw, "");
  EXPECT_EQ(big.folder, path("q"));
  EXPECT_EQ(as_listed(read_post(path("q/big.md")).value()), big);

  const auto linkedin = list_linkedin_posts(path("q"));
  ASSERT_EQ(linkedin.size(), 2u);
  // With its date not read, the large file sorts after the dated one, which is why it is second
  // here too.
  EXPECT_EQ(linkedin[1].topic, "big.md");
  EXPECT_TRUE(linkedin[1].too_large);
  EXPECT_EQ(linkedin[1].body, "");
}

// The shown name has to be valid UTF-8, so the byte E9 is replaced by the character U+FFFD, which
// is EF BF BD. That name opens no file, so the bytes from the disk are kept beside it.
TEST_F(PostFilesTest, ANameThatIsNotUtf8KeepsItsBytesBesideTheShownName) {
  write("q/caf\xE9.md", "---\ntitle: Latin\n---\n");
  write("q/plain.md", "---\ntitle: Plain\n---\n");
  const auto posts = list_posts(path("q"));
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].file_name, "caf\xEF\xBF\xBD.md");
  EXPECT_EQ(posts[0].name_on_disk(), "caf\xE9.md");
  EXPECT_EQ(posts[1].raw_file_name, "") << "a valid name is held once";
  EXPECT_EQ(posts[1].name_on_disk(), "plain.md");
  // Reading by the name on disk gives the same post as the list, with both names.
  EXPECT_EQ(as_listed(read_post(path("q/caf\xE9.md")).value()), posts[0]);
  EXPECT_EQ(list_linkedin_posts(path("q"))[0].name_on_disk(), "caf\xE9.md");
}

// The eight lists are those of two languages, two sections and two kinds of post.
TEST_F(PostFilesTest, LoadingAMissingProjectGivesEightEmptyLists) {
  EXPECT_EQ(test::open_project(path("missing")), ProjectPosts{.config = default_project_config()});
  // Opening must not create the folder it was asked for.
  EXPECT_FALSE(exists("missing"));
}

TEST_F(PostFilesTest, LoadingFillsEachListFromItsFolder) {
  // The file claims to be English but lies in a French folder; the checks below expect it in the
  // French list.
  write("content/fr/queue/q.md", "---\ntitle: FR queued\nlang: en\n---\n");
  write("content/en/queue/q.md", "EN queued");
  write("content/fr/blog/p.md", "---\ntitle: FR published\n---\n");
  write("content/en/blog/p.md", "---\ntitle: EN published\n---\n");
  write("content/fr/linkedin/queue/l.md", "---\ntopic: FR LQ\n---\n");
  write("content/en/linkedin/queue/l.md", "---\ntopic: EN LQ\n---\n");
  write("content/fr/linkedin/published/l.md", "---\ntopic: FR LP\n---\n");
  write("content/en/linkedin/published/l.md", "---\ntopic: EN LP\n---\n");
  const ProjectPosts posts = test::open_project(path());
  ASSERT_EQ(posts.blog("fr", Section::Queue).size(), 1u);
  // The folder decides the list, whatever the file says about its language.
  EXPECT_EQ(posts.blog("fr", Section::Queue)[0].title, "FR queued");
  EXPECT_EQ(posts.blog("fr", Section::Queue)[0].folder, path("content/fr/queue"));
  // This file has no front matter, so its file name is the title.
  EXPECT_EQ(posts.blog("en", Section::Queue).at(0).title, "q.md");
  EXPECT_EQ(posts.blog("fr", Section::Published).at(0).title, "FR published");
  EXPECT_EQ(posts.blog("en", Section::Published).at(0).title, "EN published");
  EXPECT_EQ(posts.linkedin("fr", Section::Queue).at(0).topic, "FR LQ");
  EXPECT_EQ(posts.linkedin("en", Section::Queue).at(0).topic, "EN LQ");
  EXPECT_EQ(posts.linkedin("fr", Section::Published).at(0).topic, "FR LP");
  EXPECT_EQ(posts.linkedin("en", Section::Published).at(0).topic, "EN LP");
  // The layout was detected and written along the way.
  EXPECT_TRUE(exists("quillmoor.yaml"));
}

TEST_F(PostFilesTest, EachListGivesItsLanguageAndStatusToPostsWithout) {
  // One post without language or status goes into each of the eight folders, so what a list
  // reports can only come from the folder. Title and topic are both given, as blog posts use one
  // and LinkedIn posts the other.
  for (const char* folder :
       {"content/fr/queue", "content/en/queue", "content/fr/blog", "content/en/blog",
        "content/fr/linkedin/queue", "content/en/linkedin/queue", "content/fr/linkedin/published",
        "content/en/linkedin/published"})
    write(std::string(folder) + "/bare.md", "---\ntitle: Bare\ntopic: Bare\n---\n");
  const ProjectPosts posts = test::open_project(path());
  using Texts = std::vector<std::string>;
  // It takes either kind of list, as both kinds of post have these two fields. at(0) throws if a
  // list is empty, which fails the test instead of reading past the end.
  const auto lang_and_status = [](const auto& list) {
    return Texts{list.at(0).lang, list.at(0).status};
  };
  EXPECT_EQ(lang_and_status(posts.blog("fr", Section::Queue)), (Texts{"fr", "draft"}));
  EXPECT_EQ(lang_and_status(posts.blog("en", Section::Queue)), (Texts{"en", "draft"}));
  EXPECT_EQ(lang_and_status(posts.blog("fr", Section::Published)), (Texts{"fr", "published"}));
  EXPECT_EQ(lang_and_status(posts.blog("en", Section::Published)), (Texts{"en", "published"}));
  EXPECT_EQ(lang_and_status(posts.linkedin("fr", Section::Queue)), (Texts{"fr", "draft"}));
  EXPECT_EQ(lang_and_status(posts.linkedin("en", Section::Queue)), (Texts{"en", "draft"}));
  EXPECT_EQ(lang_and_status(posts.linkedin("fr", Section::Published)), (Texts{"fr", "published"}));
  EXPECT_EQ(lang_and_status(posts.linkedin("en", Section::Published)), (Texts{"en", "published"}));

  // A post read again on its own gets the defaults of the list its folder is.
  const auto list_of = [&](const char* folder) {
    return blog_list_of(posts.config, path(), path(folder));
  };
  EXPECT_EQ(list_of("content/en/blog"), (ListDefaults{.lang = "en", .published = true}));
  EXPECT_EQ(list_of("content/en/queue"), (ListDefaults{.lang = "en", .published = false}));
  EXPECT_EQ(list_of("content/fr/blog"), (ListDefaults{.lang = "fr", .published = true}));
  // A folder that belongs to no list gets the general defaults.
  EXPECT_EQ(list_of("elsewhere"), ListDefaults{});
}

TEST_F(PostFilesTest, LoadingFollowsTheConfiguredFolders) {
  ProjectConfig config = default_project_config();
  // Only English is configured, with the queue folder first and the published one second; the
  // latter is never created.
  config.content_paths = ContentPaths{{{"en", {"drafts", "nonexistent/elsewhere"}}}};
  // The configuration must be on disk before the project is opened, as that is when the folders
  // are chosen.
  write("quillmoor.yaml", project_config_yaml(config));
  write("drafts/d.md", "---\ntitle: Draft\n---\n");
  write("content/fr/queue/f.md", "---\ntitle: Default\n---\n");
  const ProjectPosts posts = test::open_project(path());
  EXPECT_EQ(posts.blog("en", Section::Queue).at(0).title, "Draft");
  // A configured folder that does not exist leaves its list empty and does not fall back to the
  // default one.
  EXPECT_TRUE(posts.blog("en", Section::Published).empty());
  // French is not in the configuration, so it keeps its default folders.
  EXPECT_EQ(posts.blog("fr", Section::Queue).at(0).title, "Default");
}

}  // namespace
}  // namespace quillmoor::test
