// Links in a cloned project that lead out of it: a content folder or a post file that is a
// link to elsewhere on the disk, or into /proc. Nothing outside is listed, read, written,
// moved in or deleted; a link that stays inside the project works as a plain file does.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <string>
#include <vector>

#include "screens/project_notes.h"
#include "state/local_date.h"
#include "state/project/blog_files.h"
#include "state/project/linkedin_files.h"
#include "state/project/post_reader.h"
#include "state/project/project_store.h"
#include "support/store_test.h"

namespace quillmoor::test {
namespace {

// The tests compare outside files with this exact text afterwards, so a write through a link would
// show.
constexpr const char* kPost = "---\ntitle: \"Outside\"\nstatus: \"draft\"\n---\n\nBody.\n";
// Both teasers are present as strings, which makes this a valid sidecar: if it were reached, the
// post would have teasers.
constexpr const char* kSocial = R"({"linkedin": "Secret teaser", "twitter": "Secret"})";

// The project is the folder "blog" in the test's folder, so "outside" and "home" lie next to it
// and relative links can climb out to them.
class OutsideLinks : public StoreTest {
 protected:
  std::string project() const { return path("blog"); }
  // A link at `rel` in the project to `target`, written as it stands in the link.
  void link(const std::string& rel, const std::string& target) const {
    // The folders above the link are made as real ones, so that only the last part of `rel` is a
    // link. A relative target counts from there: at content/fr/queue, "../../../outside" climbs
    // over fr, content and blog.
    fs::create_directories(fs::path(path("blog/" + rel)).parent_path());
    fs::create_symlink(target, path("blog/" + rel));
  }
  // Each call makes a new store on the same cache folder, so what one open leaves there is found
  // by the next.
  ProjectPosts open() const { return ProjectStore(path("cache")).open(project()); }
  std::vector<std::string> names_in(const std::string& rel) const {
    const auto all = names(rel);
    return {all.begin(), all.end()};
  }
};

// Each case puts one link in the way of a list, then opens the project, saves, publishes or marks
// as posted, and deletes. Each step has to fail without changing the outside folder.
TEST_F(OutsideLinks, AFolderLeadingOutIsNeitherListedNorWrittenNorMovedFrom) {
  // The link may stand above the list's folder: with content/fr as the link, the folder named to
  // the user is still content/fr/queue.
  const struct {
    const char* what;
    const char* link;    // made in the project
    const char* target;  // as the link says it
    ListKey list;        // the list it would fill
    const char* shown;   // the folder the window names
  } cases[] = {
      {"the default blog queue",
       "content/fr/queue",
       "../../../outside",
       {AppMode::Blog, "fr", Section::Queue},
       "content/fr/queue"},
      {"a language's whole folder",
       "content/fr",
       "../../outside/fr",
       {AppMode::Blog, "fr", Section::Queue},
       "content/fr/queue"},
      {"the LinkedIn queue",
       "content/fr/linkedin/queue",
       "../../../../outside",
       {AppMode::LinkedIn, "fr", Section::Queue},
       "content/fr/linkedin/queue"},
      {"the LinkedIn folder",
       "content/fr/linkedin",
       "../../../outside/linkedin",
       {AppMode::LinkedIn, "fr", Section::Queue},
       "content/fr/linkedin/queue"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The project is built anew for each case, because one case needs as a link what another made
    // as a folder: content/fr is a folder for the first and a link for the second. remove_all
    // deletes a link itself and does not follow it.
    fs::remove_all(path("blog"));
    fs::remove_all(path("outside"));
    // The outside folder holds a post (and teasers) wherever the link leads.
    for (const char* where : {"outside", "outside/fr/queue", "outside/linkedin/queue"}) {
      // A post named x.md waits at each place a link leads to, so an empty list means that it was
      // refused and not that there was nothing to find.
      write(fmt::format("{}/x.md", where), kPost);
      write(fmt::format("{}/x.social.json", where), kSocial);
    }
    // A temporary file left a week ago, which opening a project removes from its folders.
    write("outside/.quillmoor-abcdef.tmp", "old");
    // Seven days of 86400 seconds are taken off both times, since a file just written would be too
    // new to be cleared away.
    const utimbuf week_ago{.actime = ::time(nullptr) - 7 * 86400,
                           .modtime = ::time(nullptr) - 7 * 86400};
    ASSERT_EQ(::utime(path("outside/.quillmoor-abcdef.tmp").c_str(), &week_ago), 0);
    // A real folder in the other language shows that one bad folder does not keep the rest of the
    // project from being read.
    write("blog/content/en/queue/hello.md", "---\ntitle: Hello\n---\n");
    link(c.link, c.target);
    // The names are taken before the project is opened, as opening is the first step that could
    // remove something.
    const auto before = names_in("outside");

    const ProjectPosts posts = open();
    const bool blog = c.list.workspace == AppMode::Blog;
    EXPECT_TRUE(blog ? posts.blog(c.list.lang, c.list.section).empty()
                     : posts.linkedin(c.list.lang, c.list.section).empty());
    EXPECT_EQ(posts.blog("en", Section::Queue).size(), 1u) << "other folders are read";
    // The note is asked for by workspace and language, so English, whose folders are real, gets an
    // empty one below.
    const std::string note = outside_folders_note(posts.config, project(), c.list.workspace, "fr");
    EXPECT_NE(
        note.find(fmt::format("{} is not read: it leads outside the project folder.", c.shown)),
        std::string::npos)
        << note;
    EXPECT_EQ(outside_folders_note(posts.config, project(), c.list.workspace, "en"), "");

    const LocalTime now = local_time_now();
    const Environment environment = data_home();
    const ProjectStore store;
    // x.md does exist behind the link, so these calls cannot fail merely for want of a file. The
    // blog and LinkedIn have separate calls to save and to publish, but share the one to delete.
    if (blog) {
      EXPECT_FALSE(save_generated_post(project(), "New", "", "fr", "Body", posts.config, now.date));
      EXPECT_FALSE(store.publish(project(), posts.config, "fr", "x.md", now, std::nullopt));
      EXPECT_FALSE(
          store.delete_post(project(), posts.config, AppMode::Blog, "fr", "x.md", environment));
      EXPECT_FALSE(exists("blog/content/fr/blog/x.md")) << "nothing is moved in";
    } else {
      EXPECT_FALSE(save_linkedin_post(project(), "New", "fr", "Body", now.date));
      EXPECT_FALSE(store.mark_posted(project(), "fr", "x.md", now.date, std::nullopt));
      EXPECT_FALSE(
          store.delete_post(project(), posts.config, AppMode::LinkedIn, "fr", "x.md", environment));
      EXPECT_FALSE(exists("blog/content/fr/linkedin/published/x.md")) << "nothing is moved in";
    }
    EXPECT_EQ(names_in("outside"), before);
    EXPECT_EQ(read("outside/x.md"), kPost);
    EXPECT_EQ(read("outside/linkedin/queue/x.md"), kPost);
    // A delete that had gone through would have left the post in the trash under the data folder.
    EXPECT_FALSE(exists("data/Trash/files/x.md"));
  }
}

// Here the folders are real and single files are links. Three lead out, one of them a sidecar
// whose post is a real file, and one stays inside.
TEST_F(OutsideLinks, APostOrSidecarLeadingOutIsNotAPostAndPublishTakesNothingIn) {
  write("outside/secret.md", kPost);
  write("outside/secret.social.json", kSocial);
  write("blog/content/en/queue/teased.md", "---\ntitle: Teased\n---\n\nBody.\n");
  // On Linux this is the environment of the running process. It counts as a regular file, so a
  // check of the file type alone would let it through.
  link("content/en/queue/notes.md", "/proc/self/environ");
  link("content/en/queue/secret.md", "../../../../outside/secret.md");
  link("content/en/queue/teased.social.json", "../../../../outside/secret.social.json");
  // A link inside the project to a file inside it is a post like any other.
  write("blog/shared/inside.md", "---\ntitle: \"Inside\"\n---\n\nShared body.\n");
  link("content/en/queue/inside.md", "../../../shared/inside.md");

  // The first open fills the cache; the second reads through it.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    const ProjectPosts posts = open();
    std::vector<std::string> listed;
    for (const Post& post : posts.blog("en", Section::Queue)) {
      listed.push_back(post.file_name);
      if (post.file_name == "teased.md") EXPECT_FALSE(post.social) << "its teasers lie outside";
    }
    // teased.md keeps its place although its sidecar is refused; the two posts that lead out leave
    // no entry at all.
    EXPECT_EQ(listed, (std::vector<std::string>{"inside.md", "teased.md"}));
  }
  // Passing the bounds to read_post confines the reading of a single file just as opening does for
  // whole lists.
  const FolderBounds within(project());
  EXPECT_FALSE(read_post(path("blog/content/en/queue/notes.md"), {}, &within));
  EXPECT_FALSE(read_post(path("blog/content/en/queue/secret.md"), {}, &within));
  const auto inside = read_post(path("blog/content/en/queue/inside.md"), {}, &within);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->title, "Inside");

  const ProjectConfig config = open().config;
  const ProjectStore store;
  const LocalTime now = local_time_now();
  // These names are in no list, so they are given to publish directly: it has to check the file
  // itself and cannot count on the listing to have left it out.
  for (const char* name : {"notes.md", "secret.md"}) {
    SCOPED_TRACE(name);
    const auto published = store.publish(project(), config, "en", name, now, std::nullopt);
    ASSERT_FALSE(published);
    // The reason is checked too, so that a failure of another kind does not pass for the refusal.
    EXPECT_NE(published.error().text.find("leads outside the project folder"), std::string::npos);
    EXPECT_FALSE(exists(fmt::format("blog/content/en/blog/{}", name)));
  }
  // Saving over a link out is refused as well.
  Post secret;
  // The post is put together by hand because no reading would give one for this file.
  secret.folder = path("blog/content/en/queue");
  secret.file_name = "secret.md";
  EXPECT_FALSE(store.save_post(project(), secret, "Mine", std::nullopt));
  EXPECT_EQ(read("outside/secret.md"), kPost);

  // The post is published; its teasers, outside, stay where they are.
  ASSERT_TRUE(store.publish(project(), config, "en", "teased.md", now, std::nullopt));
  EXPECT_TRUE(exists("blog/content/en/blog/teased.md"));
  EXPECT_FALSE(exists("blog/content/en/blog/teased.social.json"));
  EXPECT_EQ(read("outside/secret.social.json"), kSocial);

  // A link that stays inside can be published, and the shared text is then found under the
  // published name.
  ASSERT_TRUE(store.publish(project(), config, "en", "inside.md", now, std::nullopt));
  EXPECT_NE(read("blog/content/en/blog/inside.md").find("Shared body."), std::string::npos);
  EXPECT_EQ(read("outside/secret.md"), kPost);
}

TEST_F(OutsideLinks, AProjectFileLeadingOutIsNeitherReadNorSavedInto) {
  // JSON of this kind also parses as YAML, so if the link were followed these settings would be
  // accepted as a project file.
  const std::string settings = "{\"project_path\": \"/b\", \"api_key\": \"sk-secret\"}";
  write("home/config.json", settings);
  link("quillmoor.yaml", "../home/config.json");
  write("blog/content/fr/queue/x.md", kPost);
  const ProjectPosts posts = open();
  // The project still opens when its file is refused: the post in content/fr/queue is found below
  // by the default folders.
  EXPECT_EQ(posts.project_file.event, ProjectFileEvent::NotUsed);
  EXPECT_EQ(posts.project_file.reason, "it leads outside the project folder");
  EXPECT_EQ(posts.blog("fr", Section::Queue).size(), 1u);

  ProjectConfig config = posts.config;
  // A changed name gives the save something new to write.
  config.site_name = "Mine";
  const Done saved = ProjectStore().save_settings(project(), config);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text, "quillmoor.yaml is not saved: it leads outside the project folder");
  // Saving must neither write through the link nor put a new file in its place, so the target and
  // the link are both checked.
  EXPECT_EQ(read("home/config.json"), settings);
  EXPECT_TRUE(fs::is_symlink(path("blog/quillmoor.yaml")));
}

TEST_F(OutsideLinks, ASiteConfigurationLeadingOutIsNotRead) {
  // The title would become the site's name if this file were read, which is what the first check
  // looks for.
  write("home/hugo.toml", "title = \"Someone else's\"\n");
  link("hugo.toml", "../home/hugo.toml");
  write("blog/content/posts/x.md", kPost);
  const ProjectPosts posts = open();
  EXPECT_NE(posts.config.site_name, "Someone else's");
  EXPECT_NE(posts.project_file.reason.find("hugo.toml cannot be read"), std::string::npos)
      << posts.project_file.reason;
}

TEST(FolderBoundsTest, HoldsWhatLiesInsideOnceLinksAreResolved) {
  // Every absolute path lies below "/", so only the rule on system trees can refuse the three
  // paths that follow.
  const FolderBounds root("/");
  EXPECT_TRUE(root.holds("/usr"));
  EXPECT_FALSE(root.holds("/proc/self/environ")) << "the system's own trees are never held";
  EXPECT_FALSE(root.holds("/dev/null"));
  EXPECT_FALSE(root.holds("/sys/kernel"));
  // The rule holds even when the folder is such a tree itself.
  EXPECT_FALSE(FolderBounds("/proc").holds("/proc/self/environ"));
  EXPECT_FALSE(FolderBounds("").holds("/usr")) << "a folder that cannot be told holds nothing";
}

}  // namespace
}  // namespace quillmoor::test
