/*
 * Opens projects laid out by the StoreTest helpers and checks what reaches the disk: reading a
 * missing project file only plans its text, opening writes it, and the list cache goes to the
 * folder its store was given.
 */
#include "state/project/project_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "state/project/project_config.h"
#include "support/open_project.h"
#include "support/store_test.h"

namespace quillmoor::test {
namespace {

namespace fs = std::filesystem;
using ProjectStoreTest = StoreTest;

TEST_F(ProjectStoreTest, ReadingTheProjectFileWritesNothingAndOpeningWritesIt) {
  write("content/fr/queue/a.md", "---\ntitle: A\n---\nBody\n");
  const ProjectFileRead due = read_project_config(path());
  ASSERT_TRUE(due.new_text);
  EXPECT_TRUE(due.creates);
  EXPECT_FALSE(exists("quillmoor.yaml")) << "reading never writes";

  ProjectStore store;
  const ProjectPosts posts = store.open(path());
  // The planned text and the written one must be identical, so that a caller can rely on the read
  // before anything is opened.
  EXPECT_EQ(read("quillmoor.yaml"), *due.new_text);
  EXPECT_EQ(posts.config, due.config);
  EXPECT_EQ(posts.project_file.event, ProjectFileEvent::CreatedWithDefaults);
  EXPECT_EQ(store.open(path()).project_file.event, ProjectFileEvent::None)
      << "the next opening finds the file and has nothing to tell";
}

TEST_F(ProjectStoreTest, EachStoreKeepsItsOwnCache) {
  write("blog/content/fr/queue/a.md", "---\ntitle: A\n---\nBody\n");
  (void)ProjectStore().open(path("blog"));  // writes the project file, and says so
  // The project file exists by now, so this opening and the two cached ones below start from the
  // same files.
  const ProjectPosts plain = ProjectStore().open(path("blog"));
  EXPECT_FALSE(exists("first")) << "a store without a cache folder writes none";
  EXPECT_EQ(ProjectStore(path("first")).open(path("blog")), plain);
  EXPECT_EQ(ProjectStore(path("second")).open(path("blog")), plain);
  // The lists' cache, and the lists kept beside it.
  EXPECT_EQ(names("first").size(), 2u);
  EXPECT_EQ(names("second").size(), 2u);
}

}  // namespace
}  // namespace quillmoor::test
