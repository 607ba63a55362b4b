// The store under failing file systems. After every fault the user gets the system's
// description of what failed, every post that existed is still there as it was, and no
// temporary file is left behind.

#include <functional>

#include "fault_test.h"
#include "state/disk/files.h"
#include "state/local_date.h"
#include "state/project/blog_files.h"
#include "state/project/linkedin_files.h"
#include "state/project/post_reader.h"
#include "state/project/project_config.h"
#include "state/user/app_config.h"

namespace quillmoor::test {
namespace {

// Drops the value and keeps the error, so that operations returning different results fit the one
// signature of Operation::run.
template <class T>
Done done_of(const Result<T>& result) {
  if (!result) return std::unexpected(result.error());
  return {};
}

struct Operation {
  const char* name;
  std::function<Done()> run;
};

class StoreFaults : public FaultTest {
 protected:
  // The writes that can meet a full disk or a read-only folder, each large enough to need
  // more than a few bytes.
  std::vector<Operation> writes() {
    // The lambdas run after writes() has returned, so they capture this string by copy; a
    // reference to it would dangle.
    const std::string big(4096, 'b');
    return {
        {"generate a blog post",
         [=, this] {
           return done_of(
               save_generated_post(path(), "New", "", "fr", big, m_config, today_local_date()));
         }},
        {"replace the teasers",
         [=, this] {
           return save_social_posts(path("content/fr/queue/a.md"), {big, big});
         }},
        {"publish",
         [this] { return publish_post(path(), "fr", "a.md", m_config, local_time_now()); }},
        {"generate a LinkedIn post",
         [=, this] {
           return done_of(save_linkedin_post(path(), "Topic", "fr", big, today_local_date()));
         }},
        {"mark posted",
         [this] { return mark_linkedin_posted(path(), "fr", "l.md", today_local_date()); }},
        {"save the settings",
         [=, this] {
           return save_app_config({big, Provider::Claude, std::nullopt}, user_folders(m_env));
         }},
    };
  }
};

TEST_F(StoreFaults, AFullDiskFailsEveryWriteAndChangesNoFile) {
  // The operations share one tree without a reset between them. That works because each must fail
  // and leave the tree as SetUp recorded it, so a.md is still queued when its turn to be published
  // comes.
  for (const Operation& op : writes()) {
    SCOPED_TRACE(op.name);
    Done done;
    {
      // The limit covers the operation alone and ends with this block, before the checks run.
      FileSizeLimit limit(64);
      done = op.run();
    }
    // Exceeding a file size limit gives EFBIG, where a disk that is really full gives ENOSPC. Both
    // make a write fail after the file was opened, which is the moment a temporary file could be
    // left behind.
    expect_failed(done, EFBIG);
  }
}

TEST_F(StoreFaults, ADetectedLayoutThatCannotBeWrittenIsStillUsed) {
  ProjectConfig config;
  {
    // Too small for the project file that would store the detected layout. Opening must still
    // return the layout, leaving neither quillmoor.yaml nor a temporary file.
    FileSizeLimit limit(16);
    config = test::open_project_config(path());
  }
  ASSERT_TRUE(config.content_paths);
  EXPECT_EQ(config.content_paths->langs.at("fr").queue, "content/fr/queue");
  EXPECT_FALSE(exists("quillmoor.yaml"));
  expect_no_temporary_files();
  // Opening again without the limit finds a.md and b.md, so the failed write did not spoil later
  // detection.
  EXPECT_EQ(test::open_project(path()).blog("fr", Section::Queue).size(), 2u);
}

TEST_F(StoreFaults, AReadOnlyFolderRefusesChangesAndLosesNothing) {
  struct Case {
    const char* name;
    const char* folder;
    std::function<Done()> run;
    // Moving a post takes a change in two folders. With only the queue read-only, the new copy can
    // be made but the old entry cannot be removed, so the post exists twice and nothing is lost.
    bool leaves_a_copy;  // the published copy stays when the queued file cannot go
  };
  // The order matters: publishing a.md into the read-only folder comes before publishing it out of
  // the read-only queue. The second leaves content/fr/blog/a.md behind, and a published file of
  // that name could make the first fail for a reason other than the folder. The two cases that
  // mark l.md as posted follow the same order.
  const Case cases[] = {
      {"generate into a read-only queue", "content/fr/queue",
       [this] {
         return done_of(
             save_generated_post(path(), "New", "", "fr", "x", m_config, today_local_date()));
       },
       false},
      {"replace teasers in a read-only queue", "content/fr/queue",
       [this] {
         return save_social_posts(path("content/fr/queue/a.md"), {"a", "b"});
       },
       false},
      {"delete from a read-only queue", "content/fr/queue",
       [this] { return done_of(delete_post(path(), "fr", "a.md", m_config, m_env)); }, false},
      {"publish into a read-only published folder", "content/fr/blog",
       [this] { return publish_post(path(), "fr", "a.md", m_config, local_time_now()); }, false},
      {"publish out of a read-only queue", "content/fr/queue",
       [this] { return publish_post(path(), "fr", "a.md", m_config, local_time_now()); }, true},
      {"generate into a read-only LinkedIn queue", "content/fr/linkedin/queue",
       [this] {
         return done_of(save_linkedin_post(path(), "Topic", "fr", "x", today_local_date()));
       },
       false},
      {"mark posted into a read-only folder", "content/fr/linkedin/published",
       [this] { return mark_linkedin_posted(path(), "fr", "l.md", today_local_date()); }, false},
      {"mark posted out of a read-only queue", "content/fr/linkedin/queue",
       [this] { return mark_linkedin_posted(path(), "fr", "l.md", today_local_date()); }, true},
      {"delete from a read-only LinkedIn queue", "content/fr/linkedin/queue",
       [this] { return done_of(delete_linkedin_post(path(), "fr", "l.md", m_env)); }, false},
      {"save the settings into a read-only folder", "config/quillmoor",
       [this] {
         return save_app_config({"/blog", Provider::Claude, "key"}, user_folders(m_env));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Done done;
    int refused = 0;
    {
      ReadOnlyFolder read_only(path(c.folder));
      // GTEST_SKIP returns from the whole test, so the remaining cases are skipped too.
      if (!read_only.active()) GTEST_SKIP() << "this system lets the process change any folder";
      // Read while the guard exists, because the errno depends on how the folder was locked:
      // EACCES through the permission bits, EPERM through the immutable flag.
      refused = read_only.error();
      done = c.run();
    }
    // The guard has been destroyed by now, so the folder is writable again for the next case.
    expect_failed(done, refused, c.leaves_a_copy ? Changes::NewFiles : Changes::None);
    // Takes a copy left by this case into the baseline. Without it, content/fr/blog/a.md would
    // count as a file that appeared in the next case that allows no changes.
    record();
  }
}

TEST_F(StoreFaults, AFileWhereAFolderBelongsFailsTheWrite) {
  struct Case {
    const char* name;
    // Puts a regular file where the operation needs a folder. Cases that move a post also write
    // that post, so the failure comes from the destination and not from a missing source.
    std::function<void()> arrange;
    std::function<Done()> run;
  };
  const Case cases[] = {
      {"generate into a queue that is a file",
       [this] { write("content/de/queue", "not a folder"); },
       [this] {
         return done_of(
             save_generated_post(path(), "New", "", "de", "x", m_config, today_local_date()));
       }},
      {"publish into a published folder that is a file",
       [this] {
         write("content/en/queue/e.md", "E");
         write("content/en/blog", "not a folder");
       },
       [this] { return publish_post(path(), "en", "e.md", m_config, local_time_now()); }},
      {"mark posted into a folder that is a file",
       [this] {
         write("content/en/linkedin/queue/m.md", "M");
         write("content/en/linkedin/published", "not a folder");
       },
       [this] { return mark_linkedin_posted(path(), "en", "m.md", today_local_date()); }},
      {"generate into a project whose content is a file",
       [this] { write("other/content", "not a folder"); },
       [this] {
         return done_of(save_generated_post(path("other"), "New", "", "fr", "x", m_config,
                                            today_local_date()));
       }},
      {"save the settings into a folder that is a file",
       [this] {
         // The folder from SetUp has to go first, since a file cannot be written under the name of
         // an existing folder.
         std::filesystem::remove_all(path("config/quillmoor"));
         write("config/quillmoor", "not a folder");
       },
       [this] {
         return save_app_config({"/blog", Provider::Claude, "key"}, user_folders(m_env));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    // Recorded after arranging, because arranging overwrites e.md and removes the settings file on
    // purpose. Recorded earlier, these would be reported as changed or lost.
    record();
    expect_failed(c.run(), ENOTDIR);
  }
}

TEST_F(StoreFaults, ASidecarThatIsAFolderOnlyCostsTheTeasers) {
  // Takes the name where the teasers of b.md belong: b.md pairs with b.social.json as a.md does
  // with a.social.json.
  mkdir("content/fr/queue/b.social.json");
  record();
  expect_failed(save_social_posts(path("content/fr/queue/b.md"), {"in", "x"}), EISDIR);

  const auto listed = list_posts(path("content/fr/queue"));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].file_name, "b.md");
  EXPECT_FALSE(listed[1].social);

  // The post publishes without its teasers, and its name is not given to a new post while
  // the folder stays.
  ASSERT_TRUE(publish_post(path(), "fr", "b.md", m_config, local_time_now()));
  // b.md has no status line to turn from draft to published, so its content arrives unchanged.
  EXPECT_EQ(read("content/fr/blog/b.md"), m_before.at("content/fr/queue/b.md"));
  auto saved = save_generated_post(path(), "B", "", "fr", "new", m_config, today_local_date());
  ASSERT_TRUE(saved);
  // b.md itself has left the queue, but the folder b.social.json still holds the name. Reusing "b"
  // would pair the new post with that folder, so the next free number is taken.
  EXPECT_EQ(path_file_name(*saved), "b-2.md");
  expect_no_temporary_files();
}

TEST_F(StoreFaults, AFolderWhereAPostBelongsIsNeverTakenForOne) {
  mkdir("content/fr/queue/c.md");
  mkdir("content/fr/blog/a.md");
  mkdir("content/fr/queue/new.md");
  record();

  // A folder named a.md in the published section blocks the name just as a post would. The refusal
  // is the store's own message rather than an errno text, so expect_failed does not apply.
  const Done taken = publish_post(path(), "fr", "a.md", m_config, local_time_now());
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().text, "A published post named a.md already exists");

  expect_failed(publish_post(path(), "fr", "c.md", m_config, local_time_now()), EISDIR);
  expect_failed(done_of(delete_post(path(), "fr", "c.md", m_config, m_env)), EISDIR);

  // The folders c.md and new.md also end in .md but are not listed; the two posts are a.md and
  // b.md.
  EXPECT_EQ(list_posts(path("content/fr/queue")).size(), 2u);
  auto saved = save_generated_post(path(), "New", "", "fr", "x", m_config, today_local_date());
  ASSERT_TRUE(saved);
  // The title "New" gives new.md, which the folder made above occupies.
  EXPECT_EQ(path_file_name(*saved), "new-2.md");
  expect_nothing_lost();
  expect_no_temporary_files();
}

TEST_F(StoreFaults, SettingsOrAProjectFileThatIsAFolderGiveTheDefaults) {
  std::filesystem::remove(path("config/quillmoor/config.json"));
  mkdir("config/quillmoor/config.json");
  mkdir("quillmoor.yaml");
  // Recorded after config.json was removed, so its absence is part of the baseline.
  record();

  EXPECT_EQ(load_app_config(user_folders(m_env)), AppConfig{});
  expect_failed(save_app_config({"/blog", Provider::Claude, "key"}, user_folders(m_env)), EISDIR);

  // The detected layout is used but never written over the folder.
  ProjectConfig config = test::open_project_config(path());
  EXPECT_TRUE(config.content_paths);
  // Detection fills in content_paths even though the project file cannot be read. Clearing it
  // leaves the other fields to compare with the defaults.
  config.content_paths.reset();
  EXPECT_EQ(config, default_project_config());
  EXPECT_EQ(test::open_project(path()).blog("fr", Section::Queue).size(), 2u);
  EXPECT_TRUE(is_directory(path("quillmoor.yaml")));
  expect_unchanged();
  expect_no_temporary_files();
}

TEST_F(StoreFaults, APostThatVanishesAfterListingFailsItsOperation) {
  // Holds the listing from before the removal. The operations below take their file names from it,
  // as a caller with an outdated list would.
  const ProjectPosts posts = test::open_project(path());
  ASSERT_EQ(posts.blog("fr", Section::Queue).size(), 2u);
  ASSERT_EQ(posts.linkedin("fr", Section::Queue).size(), 1u);
  std::filesystem::remove(
      path("content/fr/queue/" + posts.blog("fr", Section::Queue)[0].file_name));
  std::filesystem::remove(
      path("content/fr/linkedin/queue/" + posts.linkedin("fr", Section::Queue)[0].file_name));
  // a.social.json remains without its post and is part of this record, so a failed publish or
  // delete must leave it in place.
  record();

  const Operation cases[] = {
      {"publish",
       [&] {
         return publish_post(path(), "fr", posts.blog("fr", Section::Queue)[0].file_name, m_config,
                             local_time_now());
       }},
      {"delete",
       [&] {
         return done_of(delete_post(path(), "fr", posts.blog("fr", Section::Queue)[0].file_name,
                                    m_config, m_env));
       }},
      {"mark posted",
       [&] {
         return mark_linkedin_posted(
             path(), "fr", posts.linkedin("fr", Section::Queue)[0].file_name, today_local_date());
       }},
      {"delete a LinkedIn post",
       [&] {
         return done_of(delete_linkedin_post(
             path(), "fr", posts.linkedin("fr", Section::Queue)[0].file_name, m_env));
       }},
  };
  for (const Operation& op : cases) {
    SCOPED_TRACE(op.name);
    expect_failed(op.run(), ENOENT);
  }
}

TEST_F(StoreFaults, APostReplacedAfterListingPublishesWhatIsOnDisk) {
  const ProjectPosts posts = test::open_project(path());
  ASSERT_EQ(posts.blog("fr", Section::Queue)[0].file_name, "a.md");
  // The listing still describes the old a.md, while the file now has another title and body.
  write("content/fr/queue/a.md", "---\ntitle: \"A, rewritten\"\nstatus: \"draft\"\n---\n\nNew.\n");
  std::filesystem::remove(path("content/fr/queue/b.md"));
  mkdir("content/fr/queue/b.md");

  ASSERT_TRUE(publish_post(path(), "fr", "a.md", m_config, local_time_now()));
  // The new content is what gets published, with only its status changed from draft to published.
  EXPECT_EQ(read("content/fr/blog/a.md"),
            "---\ntitle: \"A, rewritten\"\nstatus: \"published\"\n---\n\nNew.\n");
  EXPECT_EQ(read("content/fr/blog/a.social.json"), m_before.at("content/fr/queue/a.social.json"));

  // Publishing moved a.md and its teasers, so a new baseline is needed before the next failure is
  // checked.
  record();
  expect_failed(publish_post(path(), "fr", "b.md", m_config, local_time_now()), EISDIR);
}

TEST_F(StoreFaults, AProjectFolderThatDisappearsLosesNoNewPost) {
  std::filesystem::create_directories(path("blog"));
  // Moves the content into a subfolder so that the whole project can be deleted while the settings
  // under config stay in the tree.
  std::filesystem::rename(path("content"), path("blog/content"));
  const std::string project = path("blog");
  ASSERT_EQ(test::open_project(project).blog("fr", Section::Queue).size(), 2u);
  std::filesystem::remove_all(project);
  // Everything below blog is gone by now, so this baseline holds what is left outside the project.
  record();

  EXPECT_EQ(test::open_project(project), ProjectPosts{.config = default_project_config()});
  EXPECT_EQ(test::open_project_config(project), default_project_config());
  EXPECT_FALSE(exists("blog")) << "reading a project never creates it";

  const Operation cases[] = {
      {"publish", [&] { return publish_post(project, "fr", "a.md", m_config, local_time_now()); }},
      {"delete", [&] { return done_of(delete_post(project, "fr", "a.md", m_config, m_env)); }},
      {"mark posted",
       [&] { return mark_linkedin_posted(project, "fr", "l.md", today_local_date()); }},
      {"delete a LinkedIn post",
       [&] { return done_of(delete_linkedin_post(project, "fr", "l.md", m_env)); }},
      {"replace the teasers",
       [&] {
         return save_social_posts(project + "/content/fr/queue/a.md", {"a", "b"});
       }},
  };
  for (const Operation& op : cases) {
    SCOPED_TRACE(op.name);
    // Publishing makes its published folder before it finds the post missing.
    expect_failed(op.run(), ENOENT, Changes::NewFiles);
  }

  // A generated post is worth more than the missing folders: they are made again for it.
  auto saved = save_generated_post(project, "Late", "", "fr", "body", m_config, today_local_date());
  ASSERT_TRUE(saved);
  // Only the new post is there: making the folders again does not bring a.md or b.md back.
  EXPECT_EQ(test::open_project(project).blog("fr", Section::Queue).size(), 1u);

  // A project folder replaced by a file reads as empty and takes nothing.
  std::filesystem::remove_all(project);
  write("blog", "a file");
  EXPECT_EQ(test::open_project(project), ProjectPosts{.config = default_project_config()});
  // The late post was removed along with its project, so it must not count as lost in the last
  // check.
  record();
  expect_failed(
      done_of(save_generated_post(project, "Late", "", "fr", "body", m_config, today_local_date())),
      ENOTDIR);
}

TEST_F(StoreFaults, AVeryLongTitleIsStillSaved) {
  // File names are commonly limited to 255 bytes, so 300 letters plus ".md" cannot be one. The
  // file name has to be shortened while the title inside the post stays whole.
  const std::string title(300, 'a');
  auto saved = save_generated_post(path(), title, "", "fr", "body", m_config, today_local_date());
  ASSERT_TRUE(saved) << saved.error().text;
  const auto post = read_post(*saved);
  ASSERT_TRUE(post);
  EXPECT_EQ(post->title, title);
  // The ending .social.json is nine characters longer than .md, so the shortened name must leave
  // room for the teasers too.
  ASSERT_TRUE(save_social_posts(*saved, {"in", "x"}));

  // Two words of 200 letters and a space make 401 characters: one word fits in a file name, both
  // do not.
  auto linkedin = save_linkedin_post(path(), std::string(200, 'e') + " " + std::string(200, 'f'),
                                     "fr", "text", today_local_date());
  ASSERT_TRUE(linkedin) << linkedin.error().text;
  expect_nothing_lost();
}

}  // namespace
}  // namespace quillmoor::test
