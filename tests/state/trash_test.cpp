/*
 * Deletes posts into a trash folder inside the test's own tree and brings them back, checking file
 * bytes, names and the info record. Deleting returns a value that restore_post takes to find the
 * files again, so a test keeps it between the two calls. A blog post moves together with its
 * .social.json sidecar, while a LinkedIn post moves alone. A delete that fails must leave both
 * files where they were.
 */
#include "state/disk/trash.h"

#include "state/project/blog_files.h"
#include "state/project/linkedin_files.h"
#include "state/project/post_files.h"
#include "state/project/project_config.h"
#include "support/store_test.h"

namespace quillmoor::test {
namespace {

class TrashTest : public StoreTest {
 protected:
  // Deletes from the French blog queue with the default settings. data_home() places the trash
  // under "data/Trash" in the test's folder.
  Result<TrashedPost> delete_queued(const std::string& name) {
    return delete_post(path(), "fr", name, default_project_config(), data_home());
  }
};

TEST_F(TrashTest, ADeletedPostAndItsSidecarComeBackWithTheSameBytes) {
  // \xff and \xfe are never valid UTF-8, so the bytes survive only if the file is moved or copied
  // without decoding.
  const std::string bytes = "---\ntitle: \"Été\"\n---\n\nBody \xff\xfe bytes\n";
  write("content/fr/queue/a b é.md", bytes);
  write("content/fr/queue/a b é.social.json", R"({"linkedin":"l","twitter":"t"})");

  auto trashed = delete_queued("a b é.md");
  ASSERT_TRUE(trashed) << trashed.error().text;
  EXPECT_TRUE(names("content/fr/queue").empty());
  EXPECT_EQ(names("data/Trash/files"), (std::set<std::string>{"a b é.md", "a b é.social.json"}));
  const std::string info = read("data/Trash/info/a b é.md.trashinfo");
  // The path is percent-encoded byte by byte, so a space is %20 and "é" is %C3%A9, while slashes
  // stay. Only the start is compared because the date varies.
  EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + path("content/fr/queue/") +
                               "a%20b%20%C3%A9.md\nDeletionDate="))
      << info;

  auto restored = restore_post(*trashed);
  ASSERT_TRUE(restored) << restored.error().text;
  EXPECT_EQ(*restored, path("content/fr/queue/a b é.md"));
  EXPECT_EQ(read("content/fr/queue/a b é.md"), bytes);
  EXPECT_EQ(read("content/fr/queue/a b é.social.json"), R"({"linkedin":"l","twitter":"t"})");
  EXPECT_TRUE(names("data/Trash/files").empty());
  EXPECT_TRUE(names("data/Trash/info").empty());
}

TEST_F(TrashTest, APostWhoseNameWasTakenMeanwhileComesBackUnderAFreeOne) {
  write("content/fr/queue/x.md", "old");
  write("content/fr/queue/x.social.json", "old teasers");
  auto trashed = delete_queued("x.md");
  ASSERT_TRUE(trashed);
  write("content/fr/queue/x.md", "new");
  // A leftover sidecar keeps its name from being given to the post coming back.
  write("content/fr/queue/x-2.social.json", "leftover");

  auto restored = restore_post(*trashed);
  ASSERT_TRUE(restored) << restored.error().text;
  // The post and its sidecar share one stem, so a name is free only if neither file exists. "x" is
  // taken by the new post and "x-2" by the sidecar, which leaves "x-3" for both.
  EXPECT_EQ(*restored, path("content/fr/queue/x-3.md"));
  EXPECT_EQ(read("content/fr/queue/x.md"), "new");
  EXPECT_EQ(read("content/fr/queue/x-3.md"), "old");
  EXPECT_EQ(read("content/fr/queue/x-3.social.json"), "old teasers");
  EXPECT_EQ(read("content/fr/queue/x-2.social.json"), "leftover");
}

TEST_F(TrashTest, FilesOfOneNameLieApartInTheTrashAndEachGoesHome) {
  write("content/fr/queue/x.md", "french");
  write("content/fr/linkedin/queue/x.md", "linkedin");
  write("content/fr/linkedin/queue/x.social.json", "not the post's");
  auto first = delete_queued("x.md");
  auto second = delete_linkedin_post(path(), "fr", "x.md", data_home());
  ASSERT_TRUE(first && second);
  // The number goes after the whole file name, extension included.
  EXPECT_EQ(names("data/Trash/files"), (std::set<std::string>{"x.md", "x.md.2"}));
  EXPECT_TRUE(exists("content/fr/linkedin/queue/x.social.json")) << "a LinkedIn post has none";

  // Restoring the second first shows that each value leads to its own file, whatever the order.
  ASSERT_TRUE(restore_post(*second));
  ASSERT_TRUE(restore_post(*first));
  EXPECT_EQ(read("content/fr/queue/x.md"), "french");
  EXPECT_EQ(read("content/fr/linkedin/queue/x.md"), "linkedin");
}

TEST_F(TrashTest, ATrashThatCannotTakeTheFileDeletesNothing) {
  write("content/fr/queue/x.md", "kept");
  write("content/fr/queue/x.social.json", "kept too");
  struct Case {
    const char* name;
    Environment environment;
    const char* error;
  };
  // With no variables set there is neither a data folder nor a home folder to derive one from.
  Environment no_home;
  Environment data_is_a_file;
  data_is_a_file.variables["XDG_DATA_HOME"] = path("data-file");
  write("data-file", "not a folder");
  const Case cases[] = {
      {"no home folder", no_home, "no home folder is set"},
      {"a data folder that is a file", data_is_a_file, "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto trashed = delete_post(path(), "fr", "x.md", default_project_config(), c.environment);
    ASSERT_FALSE(trashed);
    EXPECT_EQ(trashed.error().text, c.error);
    // Both files are checked because a half-done delete would part the post from its teasers.
    EXPECT_EQ(read("content/fr/queue/x.md"), "kept");
    EXPECT_EQ(read("content/fr/queue/x.social.json"), "kept too");
  }
}

TEST_F(TrashTest, WithoutADataFolderTheTrashIsInTheHomeFolder) {
  Environment home;
  home.variables["HOME"] = path("home");
  // A relative path is passed over in favour of the default under HOME.
  home.variables["XDG_DATA_HOME"] = "relative/is/ignored";
  EXPECT_EQ(home_trash_folder(home), path("home/.local/share/Trash"));
  EXPECT_EQ(home_trash_folder(data_home()), path("data/Trash"));
}

}  // namespace
}  // namespace quillmoor::test
