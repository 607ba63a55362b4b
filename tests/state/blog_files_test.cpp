/*
 * Runs the post file operations against a project folder on disk: saving generated and translated
 * posts into a queue, adding keys and teaser sidecars, publishing, deleting, and finding the
 * program and command to run after a publish. A typical test writes files with the fixture's
 * helpers, calls an operation, and compares the returned path or error text and the bytes left on
 * disk. Refusals are checked twice, by their message and by the files that must be unchanged. The
 * kind of site is set by marker files such as hugo.toml or _config.yml, which must be written
 * before publishing. Exact timestamps come from kNow.
 */
#include "state/project/blog_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "state/local_date.h"
#include "state/project/linkedin_files.h"
#include "state/project/post_reader.h"
#include "state/project/project_config.h"
#include "state/project/site_script.h"
#include "state/site/front_matter.h"
#include "support/open_project.h"
#include "support/store_test.h"

namespace quillmoor::test {
namespace {

namespace fs = std::filesystem;

// Pairs the project folder of StoreTest with a config that a test may change before it calls the
// code.
class BlogFilesTest : public StoreTest {
 protected:
  // GoogleTest builds a new fixture object for each test, so a change to m_config in one test does
  // not reach the next.
  void SetUp() override {
    StoreTest::SetUp();
    m_config = default_project_config();
  }

  // Publishes with no stamp, so there is no opened state to compare the file with. It reads the
  // clock at the call, so callers that check the date must allow for midnight. Tests of stamps or
  // of exact times call publish_post themselves.
  Done publish(std::string_view file_name, std::string_view lang = "fr") {
    return publish_post(path(), lang, file_name, m_config, local_time_now());
  }

  // Handed to the save, publish and delete calls. Tests that change the folders, author, tags or
  // publish command must do so before the call.
  ProjectConfig m_config;
};

// The file name is the title in lower case with accents dropped and gaps turned into single
// hyphens. The final " ?" leaves no hyphen behind, while the one in "est-elle" stays.
TEST_F(BlogFilesTest, SavesANewDraftWithItsFrontMatter) {
  const std::string today = today_local_date();
  auto saved =
      save_generated_post(path(), "Votre carrière est-elle un carré dans un rond ?", "Un \"angle\"",
                          "fr", "Body text\nlast line", m_config, today_local_date());
  ASSERT_TRUE(saved) << saved.error().text;
  EXPECT_EQ(*saved, path("content/fr/queue/votre-carriere-est-elle-un-carre-dans-un-rond.md"));
  const std::string text =
      read("content/fr/queue/votre-carriere-est-elle-un-carre-dans-un-rond.md");
  // The text `date: "` is 7 characters long, so the value starts 7 after the match and its 10
  // characters are the year, month and day.
  const std::string expected_date = text.substr(text.find("date: \"") + 7, 10);
  // Midnight can pass between reading `today` and saving, so either day is right. The date found
  // is then put into the expected text below.
  EXPECT_TRUE(expected_date == today || expected_date == today_local_date());
  // The whole file is compared, which fixes the order of the fields, the blank lines, the heading
  // repeated from the title, and a body that ends without an added newline.
  EXPECT_EQ(text,
            "---\n"
            "title: \"Votre carrière est-elle un carré dans un rond ?\"\n"
            "description: \"Un \"angle\"\"\n"
            "date: \"" +
                expected_date +
                "\"\n"
                "author: \"Plenvo Team\"\n"
                "tags: [\"carrière\", \"développement-professionnel\"]\n"
                "lang: \"fr\"\n"
                "status: \"draft\"\n"
                "---\n"
                "\n"
                "# Votre carrière est-elle un carré dans un rond ?\n"
                "\n"
                "Body text\nlast line");
  // Reading it back takes the description up to the end of its line, outer quotes removed.
  auto post = read_post(*saved);
  ASSERT_TRUE(post);
  EXPECT_EQ(post->description, "Un \"angle");
  EXPECT_EQ(post->status, "draft");
}

// Without default tags the tags line is still written, as an empty list.
TEST_F(BlogFilesTest, WritesEmptyTagsAndTheConfiguredFolder) {
  m_config.default_tags.clear();
  m_config.author = "Ann";
  // Each language has a pair of folders, the queue first and the published folder second. A new
  // post goes to the first, here drafts/en.
  m_config.content_paths = ContentPaths{{{"en", {"drafts/en", "site/en"}}}};
  auto saved = save_generated_post(path(), "Hello", "", "en", "", m_config, today_local_date());
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, path("drafts/en/hello.md"));
  const std::string text = read("drafts/en/hello.md");
  EXPECT_NE(text.find("\nauthor: \"Ann\"\ntags: []\nlang: \"en\"\n"), std::string::npos);
  // An empty body still leaves the heading and the blank line after it, so the text ends in two
  // newlines.
  EXPECT_TRUE(text.ends_with("---\n\n# Hello\n\n"));
}

// Numbering starts at 2 and takes the first free name: same.md is there already, so the next two
// posts become same-2.md and same-3.md.
TEST_F(BlogFilesTest, ANewPostNeverReplacesAnother) {
  write("content/fr/queue/same.md", "first");
  auto second =
      save_generated_post(path(), "Same", "", "fr", "second", m_config, today_local_date());
  auto third = save_generated_post(path(), "Same", "", "fr", "third", m_config, today_local_date());
  // Both results are checked before they are dereferenced, since reading the value of a failed one
  // would not be valid.
  ASSERT_TRUE(second && third);
  EXPECT_EQ(*second, path("content/fr/queue/same-2.md"));
  EXPECT_EQ(*third, path("content/fr/queue/same-3.md"));
  EXPECT_EQ(read("content/fr/queue/same.md"), "first");

  // The sidecar follows the chosen name.
  ASSERT_TRUE(save_social_posts(*third, {"L", "T"}));
  EXPECT_TRUE(exists("content/fr/queue/same-3.social.json"));
  EXPECT_FALSE(exists("content/fr/queue/same.social.json"));

  // A leftover sidecar keeps its name from being reused, so no post inherits old teasers.
  write("content/fr/queue/orphan.social.json", R"({"linkedin": "old", "twitter": "old"})");
  // No orphan.md exists here, only its sidecar. A name is free only when neither the post nor the
  // sidecar is there.
  auto fresh = save_generated_post(path(), "Orphan", "", "fr", "", m_config, today_local_date());
  ASSERT_TRUE(fresh);
  EXPECT_EQ(*fresh, path("content/fr/queue/orphan-2.md"));
  EXPECT_FALSE(read_post(*fresh)->social);
}

// A title of punctuation alone leaves nothing to build a name from, so a fixed word is used,
// numbered like other names when taken. The second title is a single non-ASCII character, so
// punctuation outside ASCII is dropped as well.
TEST_F(BlogFilesTest, ATitleWithoutLettersIsUntitled) {
  auto saved = save_generated_post(path(), "?!", "", "fr", "", m_config, today_local_date());
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, path("content/fr/queue/untitled.md"));
  EXPECT_EQ(*save_generated_post(path(), "…", "", "fr", "", m_config, today_local_date()),
            path("content/fr/queue/untitled-2.md"));
}

// A plain file sits where a folder is needed, so the queue folder below it cannot be made, and the
// system's own message reaches the caller.
TEST_F(BlogFilesTest, SaveReportsTheSystemError) {
  write("content/fr", "a file where the language folder should be");
  auto saved = save_generated_post(path(), "Title", "", "fr", "", m_config, today_local_date());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text, "Not a directory");
}

TEST_F(BlogFilesTest, AReadOnlyQueueFolderRefusesNewPosts) {
  // A user such as root can write in spite of the mode bits, so the refusal expected below would
  // not come.
  if (permissions_are_bypassed()) GTEST_SKIP() << "file permissions do not apply to this user";
  // Mode 0500 lets the owner list and enter the folder but not create files in it. The listing at
  // the end of the test still works because read permission stays.
  mkdir("content/fr/queue");
  ::chmod(path("content/fr/queue").c_str(), 0500);
  auto saved = save_generated_post(path(), "Title", "", "fr", "", m_config, today_local_date());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text, "Permission denied");
  EXPECT_TRUE(names("content/fr/queue").empty());
}

// The language argument and the draft status win over the reply, which claims to be French and
// published. A translation therefore waits in the queue even when its original is already out.
TEST_F(BlogFilesTest, ATranslationIsQueuedUnderItsNameMarkedWithItsLanguageAndKey) {
  const std::string original =
      "---\ntitle: \"Bonjour\"\nlang: \"fr\"\nstatus: \"published\"\n---\n\nCorps";
  // The reply's body holds a fence and a line like a lang field. Both must come through unchanged,
  // since only the front matter at the top is edited.
  const std::string reply =
      "---\ntitle: \"Hello\"\nlang: \"fr\"\nstatus: \"published\"\n---\n\nBody with\n---\nlang: x";
  auto saved = save_translated_post(path(), "en", "bonjour.md", original, reply, "k1", m_config);
  ASSERT_TRUE(saved) << saved.error().text;
  EXPECT_EQ(*saved, path("content/en/queue/bonjour.md"));
  EXPECT_EQ(
      read("content/en/queue/bonjour.md"),
      "---\ntitle: \"Hello\"\nlang: \"en\"\nstatus: \"draft\"\ntranslationKey: \"k1\"\n---\n\n"
      "Body with\n---\nlang: x");

  // A taken name, or one whose teasers are left over, gives the next free one.
  write("content/en/queue/bonjour-2.social.json", "{}");
  // The first save took bonjour.md and the sidecar above holds bonjour-2, so the search ends at
  // bonjour-3.md.
  saved = save_translated_post(path(), "en", "bonjour.md", original, "---\ntitle: Hi\n---\nBody",
                               "k2", m_config);
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, path("content/en/queue/bonjour-3.md"));
  const auto post = read_post(*saved);
  ASSERT_TRUE(post);
  EXPECT_EQ(post->lang, "en");
  EXPECT_EQ(post->translation_key, "k2");
  EXPECT_EQ(post->body, "Body");

  // A reply that does not read saves nothing.
  const auto before = names("content/en/queue");
  // The refused reply must leave no empty or partial file behind, so the folder listing is
  // compared before and after.
  saved =
      save_translated_post(path(), "en", "bonjour.md", original, "Just the body", "k3", m_config);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text, "the translation could not be read: it has no front matter");
  EXPECT_EQ(names("content/en/queue"), before);
}

// The keys of a text's front matter in their order, and the values of some of them.
std::vector<std::string> keys_of(std::string_view text) {
  std::vector<std::string> keys;
  for (const FrontMatterEntry& entry : FrontMatter::parse(text).entries())
    keys.emplace_back(entry.key);
  return keys;
}
std::vector<std::optional<std::string>> values_of(std::string_view text,
                                                  const std::vector<std::string_view>& keys) {
  // Slots match `keys` by position. A key that the front matter lacks stays nullopt, which tells a
  // missing field from an empty one.
  std::vector<std::optional<std::string>> found(keys.size());
  read_front_matter_values(find_front_matter(text), keys, found);
  return found;
}

// Each merged text is judged on its key order, its values and its body. The key list also catches
// a field that `shown` does not ask for, such as a url or aliases taken over from the reply.
TEST(TranslatedPostText, TakesOnlyTheTitleDescriptionAndBodyOfTheReply) {
  using Keys = std::vector<std::string>;
  using Values = std::vector<std::optional<std::string>>;
  // Our own layout, and a Hugo post that is published.
  const std::string ours =
      "---\ntitle: \"Bonjour\"\ndescription: \"Salut\"\ndate: \"2025-01-10\"\nlang: \"fr\"\n"
      "status: \"draft\"\nslug: \"bonjour\"\n---\n\nCorps\n";
  const std::string hugo =
      "+++\ntitle = \"Bonjour\"\ndraft = false\ndate = 2025-01-10T10:00:00+01:00\n"
      "slug = \"bonjour\"\n+++\n\nCorps\n";
  // Keys of the original keep their places and the missing ones follow at the end. Our layout has
  // lang and status already, so it gains just translationKey, while the Hugo post gains lang,
  // translationKey and status after its own four.
  const Keys our_keys{"title", "description", "date", "lang", "status", "slug", "translationKey"};
  const Keys hugo_keys{"title", "draft", "date", "slug", "lang", "translationKey", "status"};
  // The expected values of each case follow this order, not the order of the keys in the file.
  const std::vector<std::string_view> shown{"title", "description", "date", "slug",
                                            "draft", "status",      "lang", "translationKey"};
  const struct {
    const char* what;
    // A reference member is enough here: two of the originals are named strings, and the temporary
    // made from a literal lives as long as the braced array that binds it.
    const std::string& original;
    std::string reply;
    Keys keys;
    Values values;  // of `shown`
    std::string body;
  } cases[] = {
      {"a reply that publishes itself, spaced",
       ours,
       "---\ntitle: Hello\ndraft : false\nstatus : published\n---\n\nBody\n",
       our_keys,
       {"Hello", "Salut", "2025-01-10", "bonjour", std::nullopt, "draft", "en", "k"},
       "Body\n"},
      {"a TOML reply that publishes itself, quoted",
       ours,
       "+++\ntitle = \"Hello\"\ndescription = \"Hi\"\n\"draft\" = false\n+++\nBody",
       our_keys,
       {"Hello", "Hi", "2025-01-10", "bonjour", std::nullopt, "draft", "en", "k"},
       "Body"},
      {"a reply that sets its address, aliases, slug and date",
       ours,
       "---\ntitle: Hello\nurl: /evil/\naliases: [/a/, /b/]\nslug: evil\ndate: 2031-01-01\n---\n"
       "Body",
       our_keys,
       {"Hello", "Salut", "2025-01-10", "bonjour", std::nullopt, "draft", "en", "k"},
       "Body"},
      {"a blank title",
       ours,
       "---\ntitle: \" \"\n---\nBody",
       our_keys,
       {"Bonjour", "Salut", "2025-01-10", "bonjour", std::nullopt, "draft", "en", "k"},
       "Body"},
      {"a title with quotes",
       ours,
       "---\ntitle: 'Say \"hi\"'\ndescription: \"It's\"\n---\nBody",
       our_keys,
       {"Say \"hi\"", "It's", "2025-01-10", "bonjour", std::nullopt, "draft", "en", "k"},
       "Body"},
      {"a published Hugo post stays a draft",
       hugo,
       "---\ntitle: \"Hello\"\ndraft: false\nurl: /evil/\ndate: 2031-01-01\n---\n\nBody",
       hugo_keys,
       {"Hello", std::nullopt, "2025-01-10T10:00:00+01:00", "bonjour", "true", "draft", "en", "k"},
       "Body"},
      {"an original without front matter",
       "Corps\n",
       "---\ntitle: \"Hello\"\nurl: /x/\n---\nBody",
       Keys{"title", "lang", "translationKey", "status"},
       {"Hello", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "draft", "en", "k"},
       "Body"},
  };
  // In the blank title case the reply's " " counts as no title, so "Bonjour" stays. In the Hugo
  // case the original's draft = false turns into true, while the reply's 2031 date and url have no
  // effect.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto text = translated_post_text(c.original, c.reply, "en", "k");
    ASSERT_TRUE(text) << text.error().text;
    EXPECT_EQ(keys_of(*text), c.keys) << *text;
    EXPECT_EQ(values_of(*text, shown), c.values) << *text;
    EXPECT_EQ(find_front_matter(*text).body, c.body);
  }

  // A fence that is opened but not closed counts as no front matter at all. Otherwise the fence
  // decides which format the error names: YAML for ---, TOML for +++.
  const struct {
    const char* what;
    std::string reply;
    std::string error;
  } refused[] = {
      {"no front matter", "# Hello\n\nBody", "it has no front matter"},
      {"an unclosed fence", "---\ntitle: Hello\nBody", "it has no front matter"},
      {"broken YAML", "---\ntitle: [Hello\n---\nBody", "its front matter is not valid YAML"},
      {"broken TOML", "+++\ntitle = \n+++\nBody", "its front matter is not valid TOML"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const auto text = translated_post_text(ours, c.reply, "en", "k");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().text, "the translation could not be read: " + c.error);
  }
}

TEST_F(BlogFilesTest, TheKeyIsAddedToTheOriginalUnlessItChangedSinceItWasOpened) {
  // The body has its own translationKey line and a closing fence, to show that a key counts only
  // inside the front matter.
  const std::string original = "---\ntitle: \"Bonjour\"\n---\n\ntranslationKey: body\n---\n";
  write("content/fr/queue/bonjour.md", original);
  const std::string file = path("content/fr/queue/bonjour.md");
  // The stamp stands for the file as it was when opened. The call below compares it with the file
  // on disk, which has been rewritten by then.
  const auto opened = stamp_file(file);
  ASSERT_TRUE(opened);

  // The other text is longer, so the file differs in size as well as in content.
  const std::string theirs = original + "Theirs.";
  write("content/fr/queue/bonjour.md", theirs);
  const auto refused = add_translation_key(path(), file, "bonjour", *opened);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, file_changed_error().text);
  EXPECT_EQ(read("content/fr/queue/bonjour.md"), theirs);

  // The key goes in quoted as the last front matter line, just before the closing fence. The body
  // keeps its own line and the text added by the other writer.
  const std::string keyed =
      "---\ntitle: \"Bonjour\"\ntranslationKey: \"bonjour\"\n---\n\ntranslationKey: body\n---\n"
      "Theirs.";
  // The stamp is taken afresh, so it matches. The call returns the same text that it leaves on
  // disk.
  EXPECT_EQ(add_translation_key(path(), file, "bonjour", stamp_file(file).value()), keyed);
  EXPECT_EQ(read("content/fr/queue/bonjour.md"), keyed);
  // Already keyed: the file is not written again.
  const auto stamp = stamp_file(file).value();
  EXPECT_EQ(add_translation_key(path(), file, "bonjour", std::nullopt), keyed);
  // A rewrite could leave the same bytes, so comparing the text alone would not show one. The
  // stamp does.
  EXPECT_EQ(stamp_file(file).value(), stamp);

  // A missing original is an error, and the attempt must not create it.
  EXPECT_FALSE(add_translation_key(path(), path("content/fr/queue/gone.md"), "gone", std::nullopt));
  EXPECT_FALSE(exists("content/fr/queue/gone.md"));
}

// An older sidecar is overwritten in place, unlike a post, which moves on to a free name.
TEST_F(BlogFilesTest, SocialSidecarIsPrettyJsonWithoutFinalNewline) {
  write("q/x.social.json", "old");
  // The argument is the path of the post, and .md is swapped for .social.json to reach the
  // sidecar. The post itself need not exist, as here.
  ASSERT_TRUE(save_social_posts(path("q/x.md"), {"Line \"one\"\nnext", "café"}));
  // Quotes and newlines inside a teaser are escaped as JSON, while é stays as plain UTF-8.
  EXPECT_EQ(read("q/x.social.json"),
            "{\n  \"linkedin\": \"Line \\\"one\\\"\\nnext\",\n  \"twitter\": \"café\"\n}");
  // Nothing else may remain in the folder, such as a temporary file from the write.
  EXPECT_EQ(names("q"), std::set<std::string>{"x.social.json"});
  // The folder is not created for a sidecar, so a missing one makes the save fail.
  EXPECT_FALSE(save_social_posts(path("missing/x.md"), {"L", "T"}));
}

TEST_F(BlogFilesTest, PublishMovesTheMarkedAndDatedPostWithItsSidecar) {
  // The date starts without quotes and comes out with them, and the status goes from draft to
  // published. The body repeats both fields, with CRLF line ends, which must also survive.
  write("content/fr/queue/x.md",
        "---\ntitle: \"X\"\ndate: 2024-01-05\nstatus: \"draft\"\n---\n\n"
        "Quoting status: \"draft\" and\r\ndate: 2024-01-05\r\nagain.");
  write("content/fr/queue/x.social.json", R"({"linkedin": "L", "twitter": "T"})");
  // The day is read on both sides of the call, so the test also holds when midnight falls during
  // the publish.
  const std::string before = today_local_date();
  ASSERT_TRUE(publish("x.md"));
  const std::string after = today_local_date();
  EXPECT_EQ(names("content/fr/queue"), std::set<std::string>{});
  // The teasers must move along with the post, since they are found by the name of the post beside
  // them.
  EXPECT_EQ(names("content/fr/blog"), (std::set<std::string>{"x.md", "x.social.json"}));
  const std::string text = read("content/fr/blog/x.md");
  const std::string date = text.substr(text.find("date: \"") + 7, 10);
  EXPECT_TRUE(date == before || date == after);
  // The body is the author's text: a line in it that reads like front matter stays.
  EXPECT_EQ(text, "---\ntitle: \"X\"\ndate: \"" + date + "\"\nstatus: \"published\"\n---\n\n" +
                      "Quoting status: \"draft\" and\r\ndate: 2024-01-05\r\nagain.");
  EXPECT_EQ(read_post(path("content/fr/blog/x.md"))->social, (SocialPosts{"L", "T"}));
}

// Blog and LinkedIn posts follow the same rule: a stamp that no longer matches stops the move,
// with the same message for both.
TEST_F(BlogFilesTest, PublishAndMarkPostedRefuseAFileChangedSinceItWasOpened) {
  const std::string queued = "---\nstatus: \"draft\"\n---\n\nMine.";
  write("content/fr/queue/x.md", queued);
  write("content/fr/linkedin/queue/l.md", queued);
  const auto post_stamp = stamp_file(path("content/fr/queue/x.md"));
  const auto linkedin_stamp = stamp_file(path("content/fr/linkedin/queue/l.md"));
  ASSERT_TRUE(post_stamp && linkedin_stamp);
  const std::string theirs = "---\nstatus: \"draft\"\n---\n\nTheirs";
  // Both files are rewritten after their stamps were taken, as another program might do while a
  // post is open in an editor.
  write("content/fr/queue/x.md", theirs);
  write("content/fr/linkedin/queue/l.md", theirs);

  const Done published =
      publish_post(path(), "fr", "x.md", m_config, local_time_now(), *post_stamp);
  const Done posted =
      mark_linkedin_posted(path(), "fr", "l.md", today_local_date(), *linkedin_stamp);
  for (const Done& refused : {published, posted}) {
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "the file changed on disk since it was opened");
  }
  // The refusal comes with nothing moved or marked: the newer text is still queued as it was
  // written, and the published side has gained no file.
  EXPECT_EQ(read("content/fr/queue/x.md"), theirs);
  EXPECT_EQ(read("content/fr/linkedin/queue/l.md"), theirs);
  EXPECT_TRUE(names("content/fr/blog").empty());
  EXPECT_FALSE(exists("content/fr/linkedin/published/l.md"));

  // Stamped as it is now, the file moves.
  ASSERT_TRUE(publish_post(path(), "fr", "x.md", m_config, local_time_now(),
                           stamp_file(path("content/fr/queue/x.md")).value()));
  // With a matching stamp the newer text is what gets published.
  EXPECT_NE(read("content/fr/blog/x.md").find("Theirs"), std::string::npos);
}

TEST_F(BlogFilesTest, PublishKeepsWhatItCannotRecognise) {
  // The front matter ends at the line that starts with its fence, for the reader as for
  // Publish: the status line after it is body.
  const std::string original = "---\ntitle: X\nstatus: draft\n---more\nstatus: draft\nno date here";
  // The status has no quotes and keeps that form when it becomes published. There is no date
  // field, and none is added.
  write("content/en/queue/x.md", original);
  ASSERT_TRUE(publish("x.md", "en"));
  EXPECT_EQ(read("content/en/blog/x.md"),
            "---\ntitle: X\nstatus: published\n---more\nstatus: draft\nno date here");
  EXPECT_FALSE(exists("content/en/queue/x.md"));
  const auto post = read_post(path("content/en/blog/x.md"));
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, "published");
  // The fence is just the three dashes, so the rest of that line, "more", is where the body
  // begins.
  EXPECT_EQ(post->body, "more\nstatus: draft\nno date here");
}

// A name taken in the published folder stops the publish before the post or its sidecar moves, so
// neither side loses text.
TEST_F(BlogFilesTest, PublishRefusesToReplaceAPublishedPost) {
  write("content/fr/queue/x.md", "queued");
  write("content/fr/queue/x.social.json", "{}");
  write("content/fr/blog/x.md", "already published");
  auto published = publish("x.md");
  ASSERT_FALSE(published);
  EXPECT_EQ(published.error().text, "A published post named x.md already exists");
  EXPECT_EQ(read("content/fr/queue/x.md"), "queued");
  EXPECT_TRUE(exists("content/fr/queue/x.social.json"));
  EXPECT_EQ(read("content/fr/blog/x.md"), "already published");
  EXPECT_EQ(names("content/fr/blog"), std::set<std::string>{"x.md"});
}

TEST_F(BlogFilesTest, PublishAndDeleteRefuseNamesThatAreNotPlain) {
  write("content/fr/queue/x.md", "queued");
  write("content/fr/x.md", "outside the queue");
  // The last name is built with an explicit length of 5 to keep its NUL. Without the length the
  // view would end at "x.md", a real queued post, and the publish would succeed.
  for (std::string_view name :
       {std::string_view(""), std::string_view("."), std::string_view(".."),
        std::string_view("../x.md"), std::string_view("sub/x.md"), std::string_view("x.md\0", 5)}) {
    auto published = publish(name);
    ASSERT_FALSE(published);
    EXPECT_EQ(published.error().text, "Invalid file name");
    auto deleted = delete_post(path(), "fr", name, m_config, data_home());
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().text, "Invalid file name");
  }
  // The published folder does not exist yet, so its absence shows that no refused publish got as
  // far as creating it.
  EXPECT_FALSE(exists("content/fr/blog"));
  // This is the file that "../x.md" would reach from the queue folder.
  EXPECT_EQ(read("content/fr/x.md"), "outside the queue");
  EXPECT_EQ(read("content/fr/queue/x.md"), "queued");
}

TEST_F(BlogFilesTest, AFullDiskLeavesNoTornPost) {
  write("content/fr/queue/x.md", std::string(4096, 'x'));
  mkdir("content/fr/blog");
  // Both results are declared outside the block so they can be checked after the size limit has
  // ended.
  Done published;
  Result<std::string> saved;
  {
    // A limit of 1024 bytes per file plays the part of a full disk: the two texts of 4096 bytes
    // each start to be written and cannot be finished.
    FileSizeLimit limit(1024);
    published = publish("x.md");
    saved = save_generated_post(path(), "New", "", "fr", std::string(4096, 'n'), m_config,
                                today_local_date());
  }
  ASSERT_FALSE(published);
  EXPECT_EQ(published.error().text, "File too large");
  ASSERT_FALSE(saved);
  // Neither a cut-off new post nor a temporary file may remain, and the queued post must still be
  // whole.
  EXPECT_EQ(names("content/fr/queue"), std::set<std::string>{"x.md"});
  EXPECT_EQ(read("content/fr/queue/x.md"), std::string(4096, 'x'));
  EXPECT_TRUE(names("content/fr/blog").empty());
}

// The system's message is passed on as it is, with no text of its own added.
TEST_F(BlogFilesTest, PublishFailsOnAMissingPost) {
  auto published = publish("missing.md");
  ASSERT_FALSE(published);
  EXPECT_EQ(published.error().text, "No such file or directory");
}

TEST_F(BlogFilesTest, ARelativeProgramNeverPicksAFileOfTheProject) {
  // The project holds an executable named like the program; the program started elsewhere.
  write("node", "#!/bin/sh\ntouch \"$QUILLMOOR_TEST_RECORD\"\n");
  ::chmod(path("node").c_str(), 0755);
  // The one program that may be found, through an absolute search folder or a path taken from the
  // start folder.
  write("bin/node", "#!/bin/sh\n");
  ::chmod(path("bin/node").c_str(), 0755);
  // Writing a file into the folder is what makes it exist. It holds no program, so a name looked
  // up there finds nothing.
  write("elsewhere/.keep", "");
  const std::string started_in = path("elsewhere");
  // A name with a slash is taken from the start folder and not searched for: "./node" finds
  // nothing although bin has a node, and "../bin/node" is joined without being tidied. An empty or
  // "." entry, which a shell reads as the current folder, must not lead to the project's own node,
  // but a later absolute entry still counts.
  const struct {
    const char* name;
    std::string search_path;
    std::optional<std::string> found;
  } rows[] = {
      {"./node", path("bin"), std::nullopt},
      {"node", "", std::nullopt},
      {"node", ".:bin-missing", std::nullopt},
      {"node", ":" + path("bin"), path("bin/node")},
      {"../bin/node", "", path("elsewhere/../bin/node")},
      {"", path("bin"), std::nullopt},
  };
  for (const auto& row : rows)
    EXPECT_EQ(find_program(row.name, row.search_path, started_in), row.found) << row.name;
}

// 09:05:07 on 14 December 2026, one hour east of UTC.
const LocalTime kNow{
    .date = "2026-12-14", .hour = 9, .minute = 5, .second = 7, .utc_offset_minutes = 60};

// When queue and published posts share a folder, the place of a file no longer tells which it is.
// A new post therefore carries draft: true in its front matter.
TEST_F(BlogFilesTest, ANewPostInAFolderSharedWithPublishedPostsIsMarkedDraft) {
  m_config.content_paths = ContentPaths{{{"fr", {"content/fr/posts/**", "content/fr/posts/**"}}}};
  const auto saved =
      save_generated_post(path(), "Nouveau", "", "fr", "Texte", m_config, "2026-12-14");
  ASSERT_TRUE(saved);
  const auto post = read_post(*saved);
  ASSERT_TRUE(post);
  EXPECT_TRUE(post->draft);
  EXPECT_NE(post->raw.find("\ndraft: true\n"), std::string::npos) << post->raw;
  // The project is opened from its path alone, so the changed config has to be on disk first.
  write("quillmoor.yaml", project_config_yaml(m_config));
  const ProjectPosts project = test::open_project(path());
  // Both sections point to the same folder, yet the post is listed just once, in the queue,
  // because of its draft mark.
  ASSERT_EQ(project.blog("fr", Section::Queue).size(), 1u);
  EXPECT_TRUE(project.blog("fr", Section::Published).empty());
}

TEST_F(BlogFilesTest, HugoPublishesADraftWhereItIs) {
  // This file makes the folder a Hugo site, where publishing turns the draft field to false
  // instead of setting a status.
  write("hugo.toml", "title = 'Site'\n");
  m_config.content_paths = ContentPaths{{{"fr", {"content/fr/posts", "content/fr/posts"}}}};
  // The two posts differ on purpose: one has a full timestamp and a draft field, the other a bare
  // date and no draft field.
  const std::string yaml_post =
      "---\ntitle: X\ndate: 2024-03-05T10:00:00+01:00\ndraft: true\n---\n\ndraft: true\n";
  const std::string toml_post = "+++\ntitle = 'Y'\ndate = 2024-03-05\n+++\nBody\n";
  write("content/fr/posts/x.md", yaml_post);
  write("content/fr/posts/x.social.json", "{}");
  write("content/fr/posts/y.md", toml_post);
  ::chmod(path("content/fr/posts/x.md").c_str(), 0640);

  ASSERT_TRUE(publish_post(path(), "fr", "x.md", m_config, kNow));
  ASSERT_TRUE(publish_post(path(), "fr", "y.md", m_config, kNow));
  EXPECT_EQ(names("content/fr/posts"), (std::set<std::string>{"x.md", "x.social.json", "y.md"}));
  // The date keeps the shape it had. An offset of 60 minutes is written as +01:00, and the draft
  // line in the body is left alone.
  EXPECT_EQ(read("content/fr/posts/x.md"),
            "---\ntitle: X\ndate: 2026-12-14T09:05:07+01:00\ndraft: false\n---\n\ndraft: true\n");
  // A bare date stays bare, and the missing draft field is added at the end of the front matter.
  EXPECT_EQ(read("content/fr/posts/y.md"),
            "+++\ntitle = 'Y'\ndate = 2026-12-14\ndraft = false\n+++\nBody\n");
  struct stat st {};
  ASSERT_EQ(::stat(path("content/fr/posts/x.md").c_str(), &st), 0);
  // Rewriting a post in place must keep its permissions. The mask drops the file type bits that
  // stat returns in the same number.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A file changed since it was opened is left as it is.
  write("content/fr/posts/z.md", "---\ndraft: true\n---\n");
  const auto stamp = stamp_file(path("content/fr/posts/z.md"));
  write("content/fr/posts/z.md", "---\ndraft: true\n---\nTheirs");
  // Publishing in place obeys the stamp as well, although no file would be moved.
  const Done refused = publish_post(path(), "fr", "z.md", m_config, kNow, *stamp);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "the file changed on disk since it was opened");
  EXPECT_EQ(read("content/fr/posts/z.md"), "---\ndraft: true\n---\nTheirs");
}

TEST_F(BlogFilesTest, HugoMovesADraftToAPublishedFolderOfItsOwn) {
  // Hugo is also recognised by this path, even when the file is empty. The default config has
  // separate folders, so this time the post moves.
  write("config/_default/hugo.toml", "");
  write("content/fr/queue/x.md", "---\ndate: \"2024-03-05\"\ndraft: true\n---\n");
  ASSERT_TRUE(publish_post(path(), "fr", "x.md", m_config, kNow));
  EXPECT_FALSE(exists("content/fr/queue/x.md"));
  // The quotes around the date stay, and no time is added because there was none before.
  EXPECT_EQ(read("content/fr/blog/x.md"), "---\ndate: \"2026-12-14\"\ndraft: false\n---\n");
}

TEST_F(BlogFilesTest, JekyllMovesADraftToItsDatedPostName) {
  // This file makes the folder a Jekyll site, whose published posts carry their date in the file
  // name.
  write("_config.yml", "title: Site\n");
  m_config.content_paths = ContentPaths{{{"en", {"_drafts", "_posts"}}}};
  write("_drafts/x.md", "---\ntitle: X\ndate: 2024-03-05 10:00:00 +0100\n---\nBody");
  write("_drafts/x.social.json", R"({"linkedin": "L", "twitter": "T"})");
  // The old date in this name is replaced and not kept beside the new one: 2024-01-02-y.md becomes
  // 2026-12-14-y.md.
  write("_drafts/2024-01-02-y.md", "---\ntitle: Y\n---\n");
  write("_drafts/z.md", "queued");
  write("_posts/2026-12-14-z.md", "already published");

  ASSERT_TRUE(publish_post(path(), "en", "x.md", m_config, kNow));
  ASSERT_TRUE(publish_post(path(), "en", "2024-01-02-y.md", m_config, kNow));
  // The check is made on the dated name. There is no z.md in _posts, but 2026-12-14-z.md is taken,
  // so the draft stays where it is.
  const Done taken = publish_post(path(), "en", "z.md", m_config, kNow);
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().text, "A published post named 2026-12-14-z.md already exists");

  EXPECT_EQ(names("_drafts"), std::set<std::string>{"z.md"});
  EXPECT_EQ(names("_posts"), (std::set<std::string>{"2026-12-14-x.md", "2026-12-14-x.social.json",
                                                    "2026-12-14-y.md", "2026-12-14-z.md"}));
  // The space before the time and the offset without a colon are kept from the old date. No draft
  // or status field is added.
  EXPECT_EQ(read("_posts/2026-12-14-x.md"),
            "---\ntitle: X\ndate: 2026-12-14 09:05:07 +0100\n---\nBody");
  // A post without a date field gets none, as its new name already holds the day.
  EXPECT_EQ(read("_posts/2026-12-14-y.md"), "---\ntitle: Y\n---\n");
  EXPECT_EQ(read("_posts/2026-12-14-z.md"), "already published");
  // The sidecar was renamed in step with the post, so the teasers are still found.
  EXPECT_EQ(read_post(path("_posts/2026-12-14-x.md"))->social, (SocialPosts{"L", "T"}));
}

TEST_F(BlogFilesTest, AfterPublishingTheProjectsCommandRunsOrTheSiteScriptWhenThereIsOne) {
  const SiteCommand site_script{"node", "scripts/generate-blog-data.js"};
  // An unset command and an empty one differ: unset falls back to the site script when that
  // exists, while empty means that nothing runs, script or not.
  const struct {
    const char* name;
    std::optional<std::vector<std::string>> publish_command;
    bool has_script;
    std::optional<SiteCommand> expected;
  } cases[] = {
      {"the site script", std::nullopt, true, site_script},
      {"no script", std::nullopt, false, std::nullopt},
      {"the project's command", SiteCommand{"make", "site"}, true, SiteCommand{"make", "site"}},
      {"the project's command alone", SiteCommand{"hugo"}, false, SiteCommand{"hugo"}},
      {"an empty command", SiteCommand{}, true, std::nullopt},
  };
  for (const auto& c : cases) {
    // The folder is cleared in each round, since a script left by an earlier case would change the
    // result of the next.
    fs::remove_all(path("scripts"));
    if (c.has_script) write("scripts/generate-blog-data.js", "");
    m_config.publish_command = c.publish_command;
    EXPECT_EQ(after_publish_command(m_config, path()), c.expected) << c.name;
  }
  // A folder of that name is no script.
  fs::remove_all(path("scripts"));
  mkdir("scripts/generate-blog-data.js");
  m_config.publish_command.reset();
  EXPECT_EQ(after_publish_command(m_config, path()), std::nullopt);
}

TEST_F(BlogFilesTest, DeleteRemovesAQueuedPostAndItsSidecar) {
  write("content/fr/queue/x.md", "x");
  write("content/fr/queue/x.social.json", "{}");
  write("content/fr/queue/y.md", "y");
  ASSERT_TRUE(delete_post(path(), "fr", "x.md", m_config, data_home()));
  // This post has no sidecar, and that is not an error.
  ASSERT_TRUE(delete_post(path(), "fr", "y.md", m_config, data_home()));
  EXPECT_TRUE(names("content/fr/queue").empty());

  write("content/fr/blog/p.md", "published");
  // Delete looks in the queue folder only, so a published post is reported as not found and stays.
  auto deleted = delete_post(path(), "fr", "p.md", m_config, data_home());
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().text, "No such file or directory");
  EXPECT_TRUE(exists("content/fr/blog/p.md"));
}

}  // namespace
}  // namespace quillmoor::test
