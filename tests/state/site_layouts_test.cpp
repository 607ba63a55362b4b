// Posts found in the layouts of static-site generators: Hugo content sections with
// subfolders and page bundles, Hugo's single-tree multilingual form, Jekyll's `_posts` and
// `_drafts`, and Jekyll's `_i18n` folders.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "screens/project_notes.h"
#include "state/project/blog_files.h"
#include "state/project/pairs.h"
#include "state/project/post_reader.h"
#include "state/project/project_config.h"
#include "state/site/layout_detection.h"
#include "state/site/post_names.h"
#include "support/open_project.h"
#include "support/store_test.h"

namespace quillmoor::test {
namespace {

using Paths = std::map<std::string, LangPaths>;

// Keeps the order of the list, so the comparisons below check the sorting as well as which posts
// are present.
std::vector<std::string> file_names(const BlogPosts& posts) {
  std::vector<std::string> names;
  for (const Post& post : posts) names.push_back(post.file_name);
  return names;
}

// The extra text goes in unchanged before the closing fence, so each of its lines must bring its
// own newline, as "draft: true\n" does.
std::string post_text(const std::string& title, const std::string& extra = "") {
  return "---\ntitle: " + title + "\n" + extra + "---\nBody\n";
}

class SiteLayoutTest : public StoreTest {
 protected:
  // A Hugo site with one folder per language: the "blog" section holds only its section
  // page, "posts" holds posts in year folders, a page bundle and a draft.
  void write_hugo_language_tree() const {
    // A contentDir for each language is what makes this the form with separate trees; the
    // single-tree test declares its languages without one.
    write("hugo.toml",
          "title = 'Site'\ndefaultContentLanguage = 'fr'\n[languages.fr]\ncontentDir = "
          "'content/fr'\n[languages.en]\ncontentDir = 'content/en'\n");
    write("content/fr/_index.md", post_text("Accueil"));
    write("content/fr/blog/_index.md", post_text("Blog"));
    write("content/fr/posts/_index.md", post_text("Articles"));
    write("content/fr/posts/2024/premier.md", post_text("Premier"));
    write("content/fr/posts/2023/brouillon.md", post_text("Brouillon", "draft: true\n"));
    // Left without a title so that the name shown for an untitled bundle can be checked.
    write("content/fr/posts/paquet/index.md", "---\ndate: 2024-05-01\n---\nSans titre\n");
    write("content/fr/posts/paquet/notes.md", "A resource of the bundle, not a post");
    write("content/fr/posts/paquet/image.png", "png");
    write("content/en/blog/_index.md", post_text("Blog"));
    write("content/en/posts/2024/premier.md", post_text("First"));
    write("content/en/posts/paquet/index.md", post_text("Bundle"));
  }
};

TEST_F(SiteLayoutTest, HugoLanguageTreesListTheSectionThatHoldsPosts) {
  write_hugo_language_tree();
  const std::string posts_fr = "content/fr/posts/**";
  const std::string posts_en = "content/en/posts/**";
  // The queue and the published list get the same tree, since what separates them here is the
  // draft field of each post and not its folder. The "blog" section is passed over because a
  // section page is not a post.
  EXPECT_EQ(detect_content_paths(path()),
            (Paths{{"en", {posts_en, posts_en}}, {"fr", {posts_fr, posts_fr}}}));

  const ProjectPosts project = test::open_project(path());
  // An assertion that stops the test, because the next line dereferences the optional.
  ASSERT_TRUE(project.config.content_paths);
  EXPECT_EQ(project.config.content_paths->langs.at("fr").blog, posts_fr);
  // The written project file holds the detected folders.
  EXPECT_NE(read("quillmoor.yaml").find(posts_fr), std::string::npos);

  // The draft is the queue; section pages and the bundle's other files are no posts.
  EXPECT_EQ(file_names(project.blog("fr", Section::Queue)),
            (std::vector<std::string>{"2023/brouillon.md"}));
  // Names are relative to content/fr/posts, so the year or bundle folder is part of the name.
  EXPECT_EQ(file_names(project.blog("fr", Section::Published)),
            (std::vector<std::string>{"2024/premier.md", "paquet/index.md"}));
  EXPECT_EQ(file_names(project.blog("en", Section::Published)),
            (std::vector<std::string>{"2024/premier.md", "paquet/index.md"}));
  EXPECT_TRUE(project.blog("en", Section::Queue).empty());
  // Without a status of their own, the draft reads as queued and the others as published.
  EXPECT_EQ(project.blog("fr", Section::Queue)[0].status, "draft");
  for (const Post& post : project.blog("fr", Section::Published))
    EXPECT_EQ(post.status, "published") << post.file_name;
  // Every post keeps its list's folder, so its path is the folder and its name.
  for (const Post& post : project.blog("fr", Section::Published))
    EXPECT_EQ(post.folder, path("content/fr/posts"));
  // Index 1 is "paquet/index.md", by the order checked above.
  EXPECT_EQ(project.blog("fr", Section::Published)[1].title, "paquet")
      << "an untitled bundle goes by its folder";

  // The language passed to counterpart is that of the given post, and the answer is the post in
  // the other language. Here the two trees pair by equal relative names, so 2024/premier.md in
  // French finds 2024/premier.md in English, and the title shows which one came back.
  const PairIndex pairs(project);
  const auto first = pairs.counterpart(project.blog("fr", Section::Published)[0], "fr");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->file_name, "2024/premier.md");
  EXPECT_EQ(first->title, "First");
  const auto bundle = pairs.counterpart(project.blog("en", Section::Published)[1], "en");
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->file_name, "paquet/index.md");
  // There is no 2023/brouillon.md in the English tree, so the draft has no counterpart.
  EXPECT_FALSE(pairs.counterpart(project.blog("fr", Section::Queue)[0], "fr"));
}

TEST_F(SiteLayoutTest, HugoSingleTreeTellsLanguagesByTheirNames) {
  // Neither language has a contentDir, so both share one tree and the file names have to tell them
  // apart.
  write("config.toml",
        "title = 'Site'\ndefaultContentLanguage = 'fr'\n[languages.fr]\n[languages.en]\n");
  write("content/posts/_index.fr.md", post_text("Articles"));
  write("content/posts/conseils.fr.md", post_text("Conseils"));
  write("content/posts/conseils.en.md", post_text("Advice"));
  // With no language in its name, this post belongs to the site's default language, French. It
  // must be listed there and not in English.
  write("content/posts/seul.md", post_text("Seul"));
  write("content/posts/guide/index.fr.md", post_text("Guide FR"));
  write("content/posts/guide/index.en.md", post_text("Guide EN"));
  write("content/posts/brouillon.fr.md", post_text("Brouillon", "draft: true\n"));
  // One tree serves four lists: the language part of the name picks the language, and the draft
  // field picks the queue or the published list.
  const std::string tree = "content/posts/**";
  EXPECT_EQ(detect_content_paths(path()), (Paths{{"en", {tree, tree}}, {"fr", {tree, tree}}}));

  const ProjectPosts project = test::open_project(path());
  EXPECT_EQ(file_names(project.blog("fr", Section::Published)),
            (std::vector<std::string>{"conseils.fr.md", "guide/index.fr.md", "seul.md"}));
  EXPECT_EQ(file_names(project.blog("fr", Section::Queue)),
            (std::vector<std::string>{"brouillon.fr.md"}));
  EXPECT_EQ(file_names(project.blog("en", Section::Published)),
            (std::vector<std::string>{"conseils.en.md", "guide/index.en.md"}));

  // Names pair once their language part is set aside: conseils.fr.md and conseils.en.md both come
  // down to conseils.md. The same holds for index files inside a bundle folder.
  const PairIndex pairs(project);
  struct Case {
    const Post& post;
    std::string lang;
    std::optional<std::string> expected;
  } cases[] = {
      {project.blog("fr", Section::Published)[0], "fr", "conseils.en.md"},
      {project.blog("en", Section::Published)[0], "en", "conseils.fr.md"},
      {project.blog("en", Section::Published)[1], "en", "guide/index.fr.md"},
      {project.blog("fr", Section::Published)[2], "fr", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto pair = pairs.counterpart(c.post, c.lang);
    // Turns a missing counterpart into an empty optional, so that seul.md, which has none, fits
    // the same table as the paired posts.
    EXPECT_EQ(pair ? std::optional(pair->file_name) : std::nullopt, c.expected) << c.post.file_name;
  }
}

TEST_F(SiteLayoutTest, HugoSiteWithoutLanguagesIsInHugosDefaultLanguage) {
  write("hugo.yaml", "title: Site\n");
  // A section with nothing but its section page, which must not be chosen.
  write("content/about/_index.md", post_text("About"));
  write("content/post/a.md", post_text("A"));
  write("content/post/b.md", post_text("B"));
  // This section holds a post too, yet content/post is the one expected.
  write("content/page/c.md", post_text("C"));
  const std::string tree = "content/post/**";
  // Detection names the tree for both languages although the site declares none. The difference
  // shows only once the posts are listed: both go to English and the French lists stay empty.
  EXPECT_EQ(detect_content_paths(path()), (Paths{{"en", {tree, tree}}, {"fr", {tree, tree}}}));
  const ProjectPosts project = test::open_project(path());
  EXPECT_EQ(file_names(project.blog("en", Section::Published)),
            (std::vector<std::string>{"a.md", "b.md"}));
  EXPECT_TRUE(project.no_blog_posts("fr"));
}

TEST_F(SiteLayoutTest, HugoSiteWithoutPostsDetectsNothing) {
  write("hugo.toml", "");
  // The only page is a section page, so no section holds a post, and the result is an empty map
  // instead of a path to a folder without posts.
  write("content/fr/blog/_index.md", post_text("Blog"));
  EXPECT_TRUE(detect_content_paths(path()).empty());
}

TEST_F(SiteLayoutTest, JekyllPostsAndDraftsAreThePublishedListAndTheQueue) {
  write("_config.yml", "title: Site\nlang: fr\n");
  write("_posts/2024-03-01-bonjour.md", post_text("Bonjour"));
  write("_posts/voyages/2024-04-01-lisbonne.md", post_text("Lisbonne"));
  write("_drafts/idee.md", post_text("Idée"));
  // The queue path has no stars while the posts path does, which is why the post under voyages is
  // found. Without language folders both languages get the same two paths.
  EXPECT_EQ(detect_content_paths(path()),
            (Paths{{"en", {"_drafts", "_posts/**"}}, {"fr", {"_drafts", "_posts/**"}}}));

  const ProjectPosts project = test::open_project(path());
  EXPECT_EQ(file_names(project.blog("fr", Section::Queue)), (std::vector<std::string>{"idee.md"}));
  EXPECT_EQ(file_names(project.blog("fr", Section::Published)),
            (std::vector<std::string>{"2024-03-01-bonjour.md", "voyages/2024-04-01-lisbonne.md"}));
}

TEST_F(SiteLayoutTest, JekyllLanguageFoldersPairTheirPosts) {
  write("_config.yml", "title: Site\n");
  write("_i18n/fr/_posts/2024-01-02-salut.md", post_text("Salut"));
  write("_i18n/en/_posts/2024-01-02-salut.md", post_text("Hi"));
  // A file beside the language folders, which must not be mistaken for one or add an entry to the
  // result.
  write("_i18n/fr.yml", "greeting: Salut\n");
  // The drafts folders are named although neither exists here, so a detected path is no promise
  // that its folder is present.
  EXPECT_EQ(detect_content_paths(path()),
            (Paths{{"en", {"_i18n/en/_drafts", "_i18n/en/_posts/**"}},
                   {"fr", {"_i18n/fr/_drafts", "_i18n/fr/_posts/**"}}}));

  const ProjectPosts project = test::open_project(path());
  // Stops the test before index 0 is read from a list that might be empty.
  ASSERT_EQ(project.blog("fr", Section::Published).size(), 1u);
  const auto pair = PairIndex(project).counterpart(project.blog("fr", Section::Published)[0], "fr");
  ASSERT_TRUE(pair);
  // Both files have the same name, so only the title proves that the English post was returned.
  EXPECT_EQ(pair->title, "Hi");
}

TEST_F(SiteLayoutTest, SubfoldersAreListedOnlyForPathsEndingInStars) {
  write("articles/a.md", post_text("A"));
  write("articles/2024/b.md", post_text("B"));
  write("articles/_index.md", post_text("Section"));
  // Without the option only the folder itself is read, and its section page is left out in either
  // mode.
  EXPECT_EQ(file_names(list_posts(path("articles"))), (std::vector<std::string>{"a.md"}));
  // The subfolder's post comes first because names sort as whole relative paths, and "2" comes
  // before "a".
  EXPECT_EQ(file_names(list_posts(path("articles"), {.subfolders = true})),
            (std::vector<std::string>{"2024/b.md", "a.md"}));

  for (const auto& [blog, expected] : std::map<std::string, std::vector<std::string>>{
           {"articles", {"a.md"}}, {"articles/**", {"2024/b.md", "a.md"}}}) {
    // Each round overwrites the project file, so the openings below read this round's path.
    write("quillmoor.yaml",
          "site_name: S\nsite_url: https://s\nauthor: A\ndefault_tags: []\nsystem_prompt: P\n"
          "social_enabled: true\ncontent_paths:\n  langs:\n    fr:\n      queue: drafts\n"
          "      blog: \"" +
              blog + "\"\n");
    const ProjectConfig config = test::open_project_config(path());
    const PostFolders folders = lang_paths(config, path(), "fr");
    EXPECT_EQ(folders.published, path("articles")) << blog;
    EXPECT_EQ(file_names(test::open_project(path()).blog("fr", Section::Published)), expected)
        << blog;
  }
}

TEST_F(SiteLayoutTest, AnEmptyListSaysWhereItLooked) {
  const ProjectConfig defaults = default_project_config();
  // The default queue and blog folders differ, so the note has to name both.
  EXPECT_EQ(empty_list_note(defaults, path(), "en"),
            "No posts found in content/en/queue or content/en/blog. To read them from "
            "elsewhere, set content_paths in quillmoor.yaml (langs, then en, then queue and "
            "blog; a path ending in /** takes in its subfolders).");
  ProjectConfig hugo = defaults;
  hugo.content_paths = ContentPaths{{{"fr", {"content/fr/posts/**", "content/fr/posts/**"}}}};
  // Here the two paths are equal, so the folder is named once and without its stars. The full stop
  // and space after it in the expected prefix rule out a second folder.
  EXPECT_TRUE(
      empty_list_note(hugo, path(), "fr").starts_with("No posts found in content/fr/posts. "));
}

TEST_F(SiteLayoutTest, OperationsOnSubfolderPostsStayInsideTheFolder) {
  write("outside/secret.md", "secret");
  write("content/fr/posts/2024/x.md", post_text("X", "draft: true\n"));
  // Through this link "away/secret.md" leads out of the posts folder although the name has no
  // "..", so checking the text of a name is not enough.
  std::filesystem::create_symlink(path("outside"), path("content/fr/posts/away"));
  ProjectConfig config = default_project_config();
  const std::string tree = "content/fr/posts/**";
  config.content_paths = ContentPaths{{{"fr", {tree, tree}}}};

  // "2024//x.md" and "./2024/x.md" would reach the real post on disk, but are refused as well: a
  // post is addressed only by the plain relative name its list gives it.
  for (std::string_view name : {"../x.md", "2024/../../x.md", "/etc/passwd", "2024//x.md",
                                "./2024/x.md", "away/secret.md", ""}) {
    auto deleted = delete_post(path(), "fr", name, config, data_home());
    ASSERT_FALSE(deleted) << name;
    // The exact text matters, because a name such as "../x.md" matches no file and would fail
    // anyway; this shows that the name itself was refused. The same goes for publishing.
    EXPECT_EQ(deleted.error().text, "Invalid file name") << name;
    auto published = publish_post(path(), "fr", name, config, LocalTime{.date = "2024-06-01"});
    ASSERT_FALSE(published) << name;
    EXPECT_EQ(published.error().text, "Invalid file name") << name;
  }
  EXPECT_EQ(read("outside/secret.md"), "secret");

  // The plain name succeeds with the same config, so the refusals came from the names and not from
  // the setup. It also shows that none of the refused calls removed the post.
  ASSERT_TRUE(delete_post(path(), "fr", "2024/x.md", config, data_home()));
  EXPECT_FALSE(exists("content/fr/posts/2024/x.md"));
}

TEST(PostNames, TellSectionPagesBundlesAndLanguages) {
  // The middle part of a name counts only if it is a language: "post.fr.md" gives "fr" and the
  // bare name "post.md", while "v1.0.md" and "my.post.md" stay whole. In ".fr.md" nothing would be
  // left before the language, so it has none. A bundle is shown by its folder,
  // "2024/a/index.en.md" as "a", but a top-level "index.md" has no folder to borrow a name from.
  struct Case {
    std::string_view name;
    bool section;
    bool bundle;
    std::string_view lang;
    std::string_view bare;
    std::string_view shown;
  } cases[] = {
      {"x.md", false, false, "", "x.md", "x.md"},
      {"_index.md", true, false, "", "_index.md", "_index.md"},
      {"a/_index.fr.md", true, false, "fr", "a/_index.md", "a/_index.fr.md"},
      {"a/index.md", false, true, "", "a/index.md", "a"},
      {"2024/a/index.en.md", false, true, "en", "2024/a/index.md", "a"},
      {"index.md", false, true, "", "index.md", "index.md"},
      {"post.fr.md", false, false, "fr", "post.md", "post.fr.md"},
      {"v1.0.md", false, false, "", "v1.0.md", "v1.0.md"},
      {"my.post.md", false, false, "", "my.post.md", "my.post.md"},
      {".fr.md", false, false, "", ".fr.md", ".fr.md"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_section_page(c.name), c.section) << c.name;
    EXPECT_EQ(is_bundle_index(c.name), c.bundle) << c.name;
    EXPECT_EQ(language_part(c.name), c.lang) << c.name;
    EXPECT_EQ(without_language_part(c.name), c.bare) << c.name;
    EXPECT_EQ(shown_name(c.name), c.shown) << c.name;
  }
  // Only the parts "." and ".." are special, so three dots and a hidden file are ordinary names.
  for (std::string_view good : {"x.md", "2024/x.md", "a/b/index.md", "...", "a/.hidden"})
    EXPECT_TRUE(is_relative_inside(good)) << good;
  // The last name gives its length, 5, to keep the zero byte inside the view. Without it the view
  // would end at that byte and hold just "x", an acceptable name.
  for (std::string_view bad :
       {std::string_view(""), std::string_view("/x.md"), std::string_view("a//x.md"),
        std::string_view("a/"), std::string_view("../x.md"), std::string_view("a/./x.md"),
        std::string_view("a/.."), std::string_view("x\0.md", 5)})
    EXPECT_FALSE(is_relative_inside(bad)) << bad;
}

}  // namespace
}  // namespace quillmoor::test
