/*
 * Checks the path helpers and the file operations that the rest of the program's disk state rests
 * on. The path tests work on strings alone, while the StoreTest ones act on real files and then
 * read contents, folder listings and mode bits back. Listing the folder after a write is how they
 * show that no temporary file stays behind, on success as on failure. Some tests change
 * process-wide state such as the umask and put it back before checking results. The last ones
 * cover the removal of stale temporary files when a project opens, and the stamps that detect a
 * changed file.
 */
#include "state/disk/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>

#include "state/project/post_reader.h"
#include "support/open_project.h"
#include "support/store_test.h"

namespace quillmoor::test {
namespace {

TEST(PathText, JoinSplitAndName) {
  EXPECT_EQ(join_path("a", "b"), "a/b");
  // A slash already at the end is not doubled, an absolute second part replaces the first, and an
  // empty first part adds no leading slash.
  EXPECT_EQ(join_path("a/", "b"), "a/b");
  EXPECT_EQ(join_path("a", "/abs"), "/abs");
  EXPECT_EQ(join_path("", "b"), "b");

  EXPECT_EQ(path_file_name("dir/x.md"), "x.md");
  EXPECT_EQ(path_file_name("x.md"), "x.md");
  EXPECT_EQ(path_file_name("dir/sub/"), "sub");
  EXPECT_EQ(path_parent("dir/x.md"), "dir");
  EXPECT_EQ(path_parent("/x.md"), "/");
  EXPECT_EQ(path_parent("x.md"), "");
}

TEST(PathText, ExtensionAndSidecar) {
  struct Case {
    const char* name;
    std::optional<std::string_view> extension;
    const char* sidecar;
  };
  // A leading dot starts a name, not an extension, so ".md" has none, while "x." has an empty one,
  // which differs from nullopt. The sidecar name drops the last extension only: "a.b.md" gives
  // "a.b.social.json". A dot in a folder name, as in "dir.d/x", must not count.
  const Case cases[] = {
      {"x.md", "md", "x.social.json"},
      {"a.b.md", "md", "a.b.social.json"},
      {".md", std::nullopt, ".md.social.json"},
      {"x", std::nullopt, "x.social.json"},
      {"x.", "", "x.social.json"},
      {"x.MD", "MD", "x.social.json"},
      {"dir.d/x", std::nullopt, "dir.d/x.social.json"},
      {"dir/x.md", "md", "dir/x.social.json"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_extension(path_file_name(c.name)), c.extension) << c.name;
    EXPECT_EQ(sidecar_path(c.name), c.sidecar) << c.name;
  }
}

TEST(PathText, PlainFileNames) {
  // Three dots are an ordinary name; just "." and ".." have a special meaning to the system.
  for (std::string_view good : {"x.md", "a b.md", ".hidden", "...", "caf\xC3\xA9.md"})
    EXPECT_TRUE(is_plain_file_name(good)) << good;
  // The explicit length 9 keeps the NUL byte and what follows it inside the view. Without it the
  // view would end at "x.md", a good name.
  for (std::string_view bad :
       {std::string_view(""), std::string_view("."), std::string_view(".."),
        std::string_view("a/b.md"), std::string_view("/x.md"), std::string_view("x.md\0.txt", 9)})
    EXPECT_FALSE(is_plain_file_name(bad)) << bad;
}

TEST_F(StoreTest, ReadingReportsTheSystemError) {
  EXPECT_EQ(read_file(path("missing")).error().text, "No such file or directory");
  mkdir("folder");
  EXPECT_EQ(read_file(path("folder")).error().text, "Is a directory");
  // A lone 0xE9 byte is Latin-1 and not valid UTF-8, so the raw read succeeds and the text read
  // refuses it.
  write("latin1.md", "caf\xE9");
  EXPECT_TRUE(read_file(path("latin1.md")).has_value());
  EXPECT_FALSE(read_text_file(path("latin1.md")).has_value());
  write("empty.md", "");
  EXPECT_EQ(read_text_file(path("empty.md")).value(), "");
}

TEST_F(StoreTest, AtomicWriteReplacesTheFileAndLeavesNothingElse) {
  write("x.md", "old");
  ASSERT_TRUE(write_file_atomic(path("x.md"), "new text"));
  EXPECT_EQ(read("x.md"), "new text");
  EXPECT_EQ(names(), std::set<std::string>{"x.md"});
}

TEST_F(StoreTest, WrittenFilesGetTheModeAskedForWhateverTheTemporaryFileHad) {
  struct Case {
    const char* name;
    unsigned mode;
    ModeFilter filter;
    mode_t umask;
    unsigned expected;
  };
  // With Umask the mode is filtered, as in 0666 & ~022 = 0644. With Exact the umask has no say, so
  // 0644 stays 0644 even under 077, which would have cut it to 0600.
  const Case cases[] = {
      {"post.md", 0666, ModeFilter::Umask, 022, 0644},
      {"shared.md", 0666, ModeFilter::Umask, 002, 0664},
      {"config.json", 0600, ModeFilter::Exact, 022, 0600},
      {"open.json", 0644, ModeFilter::Exact, 077, 0644},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The umask belongs to the whole process. It is restored before the first ASSERT, since a
    // failing ASSERT returns from the test at once and would leave the changed mask to later
    // tests.
    const mode_t previous = ::umask(c.umask);
    const auto written = write_file_atomic(path(c.name), "text", c.mode, c.filter);
    const auto created = create_file_exclusive(path(std::string("new-") + c.name), "text");
    ::umask(previous);
    ASSERT_TRUE(written);
    ASSERT_EQ(created, Result<bool>(true));
    struct stat st {};
    ASSERT_EQ(::stat(path(c.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.expected);
    ASSERT_EQ(::stat(path(std::string("new-") + c.name).c_str(), &st), 0);
    // Exclusive creation takes no mode, so it follows the umask in all four cases, including those
    // where the atomic write used Exact.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~c.umask);
  }
  // Two files come from each case, one per way of writing, so any further name would be a
  // leftover.
  EXPECT_EQ(names().size(), 2 * std::size(cases));  // no temporary file is left behind
}

TEST_F(StoreTest, AtomicWriteRemovesItsTemporaryFileWhenTheRenameFails) {
  // A non-empty folder cannot be replaced by a file.
  write("x.md/inner", "keep");
  auto written = write_file_atomic(path("x.md"), "text");
  ASSERT_FALSE(written);
  EXPECT_FALSE(written.error().text.empty());
  EXPECT_EQ(names(), std::set<std::string>{"x.md"});
  EXPECT_EQ(read("x.md/inner"), "keep");
}

TEST_F(StoreTest, AFullDiskLeavesTheOldFileWhole) {
  write("x.md", "the old post");
  Done written;
  Result<bool> created;
  {
    // The 4096 bytes pass the 16-byte limit, so both writes fail partway. The results are declared
    // outside the block so that they can be checked once the limit's scope has ended.
    FileSizeLimit limit(16);
    written = write_file_atomic(path("x.md"), std::string(4096, 'n'));
    created = create_file_exclusive(path("y.md"), std::string(4096, 'n'));
  }
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text, "File too large");
  EXPECT_FALSE(created);
  EXPECT_EQ(read("x.md"), "the old post");
  // The partly written y.md must be gone too, or a cut-off post would hold the name.
  EXPECT_EQ(names(), std::set<std::string>{"x.md"});
}

TEST_F(StoreTest, ExclusiveCreationNeverReplaces) {
  write("x.md", "first");
  // A name already taken is an answer and not an error: the result holds a value, and that value
  // is false.
  EXPECT_EQ(create_file_exclusive(path("x.md"), "second"), Result<bool>(false));
  EXPECT_EQ(read("x.md"), "first");
  EXPECT_EQ(create_file_exclusive(path("y.md"), "second"), Result<bool>(true));
  EXPECT_EQ(read("y.md"), "second");
  EXPECT_EQ(names(), (std::set<std::string>{"x.md", "y.md"}));
  // A dangling link holds its name too.
  std::filesystem::create_symlink(path("nowhere"), path("link.md"));
  EXPECT_EQ(create_file_exclusive(path("link.md"), "x"), Result<bool>(false));
}

TEST_F(StoreTest, CreatingFoldersReportsWhatStandsInTheWay) {
  EXPECT_TRUE(create_directories(path("a/b/c")));
  // Folders that already exist count as success, so callers need not look first.
  EXPECT_TRUE(create_directories(path("a/b/c")));
  write("file", "");
  auto made = create_directories(path("file"));
  ASSERT_FALSE(made);
  EXPECT_FALSE(made.error().text.empty());
  EXPECT_FALSE(create_directories(path("file/sub")));
}

TEST_F(StoreTest, DirectoryListsAndReadsItsEntries) {
  write("d/a.md", "A");
  write("d/b.bin", "\xFF");
  mkdir("d/sub");
  auto dir = Directory::open(path("d"));
  ASSERT_TRUE(dir);
  auto listed = dir->names();
  // Compared as a set because the system lists a folder in no fixed order.
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
            (std::set<std::string>{"a.md", "b.bin", "sub"}));
  EXPECT_EQ(dir->names().size(), 3u) << "a second listing starts again";
  EXPECT_EQ(dir->read_text("a.md"), "A");
  // An entry that is not valid UTF-8, is a folder or does not exist gives nullopt in the same way,
  // so a caller cannot tell these cases apart.
  EXPECT_EQ(dir->read_text("b.bin"), std::nullopt);
  EXPECT_EQ(dir->read_text("sub"), std::nullopt);
  EXPECT_EQ(dir->read_text("missing"), std::nullopt);
  EXPECT_FALSE(Directory::open(path("d/a.md")));
  EXPECT_FALSE(Directory::open(path("missing")));
}

// A folder lies within itself, and a slash at its end changes nothing. "/ab" begins with the text
// "/a" but is a different component, so a plain prefix comparison would get it wrong.
TEST(IsWithin, ComparesWholePathComponents) {
  const struct {
    const char* path;
    const char* folder;
    bool within;
  } rows[] = {
      {"/a/b", "/a", true}, {"/a", "/a", true},    {"/a/b", "/a/", true}, {"/a", "/", true},
      {"/ab", "/a", false}, {"/a", "/a/b", false}, {"/b/a", "/a", false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(is_within(row.path, row.folder), row.within) << row.path << " in " << row.folder;
}

TEST_F(StoreTest, AFifoIsReadAsEmptyInsteadOfBlocking) {
  ASSERT_EQ(::mkfifo(path("pipe.md").c_str(), 0600), 0);
  // Opening a pipe for reading normally waits for a writer, and none exists here, so a blocking
  // open would hang the test. The fallback "x" keeps an error from passing as an empty read.
  EXPECT_EQ(read_file(path("pipe.md")).value_or("x"), "");
}

TEST_F(StoreTest, OverwritingAFileKeepsItsPermissionBits) {
  // Mode 0444 has no write bit even for the owner, yet the overwrite must succeed and leave the
  // file read-only again.
  for (const unsigned mode : {0600u, 0640u, 0755u, 0444u}) {
    SCOPED_TRACE(mode);
    write("x.md", "old");
    ASSERT_EQ(::chmod(path("x.md").c_str(), mode), 0);
    ASSERT_TRUE(overwrite_file(path("x.md"), "new"));
    EXPECT_EQ(read("x.md"), "new");
    struct stat st {};
    ASSERT_EQ(::stat(path("x.md").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
  // Overwriting needs an existing file: a missing one is reported and not created.
  auto missing = overwrite_file(path("gone.md"), "new");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "No such file or directory");
  EXPECT_FALSE(exists("gone.md"));
}

TEST_F(StoreTest, LoadingAProjectRemovesOurOldTemporaryFilesOnly) {
  const auto two_days_ago = std::chrono::system_clock::now() - std::chrono::hours(48);
  const struct timespec old_time = {.tv_sec = std::chrono::system_clock::to_time_t(two_days_ago),
                                    .tv_nsec = 0};
  const struct timespec times[2] = {old_time, old_time};
  // The first three have six characters between ".quillmoor-" and ".tmp" and must go. The others
  // are just as old but miss the pattern: a further ".md", no prefix, and eight characters instead
  // of six.
  const char* old_files[] = {"content/fr/queue/.quillmoor-AbC123.tmp",
                             "content/en/blog/.quillmoor-xyz789.tmp",
                             "content/fr/linkedin/published/.quillmoor-000000.tmp",
                             "content/fr/queue/.quillmoor-AbC123.tmp.md",
                             "content/fr/queue/notes.tmp",
                             "content/fr/queue/.quillmoor-toolong1.tmp"};
  for (const char* name : old_files) {
    write(name, "left over");
    // Set after the write, because writing moves the modification time to now.
    ASSERT_EQ(::utimensat(AT_FDCWD, path(name).c_str(), times, 0), 0);
  }
  // The name fits the pattern, so its recent time alone must save it; deleting it could break a
  // save in progress.
  write("content/fr/queue/.quillmoor-fresh1.tmp", "a write under way");

  (void)test::open_project(path());
  EXPECT_FALSE(exists("content/fr/queue/.quillmoor-AbC123.tmp"));
  EXPECT_FALSE(exists("content/en/blog/.quillmoor-xyz789.tmp"));
  EXPECT_FALSE(exists("content/fr/linkedin/published/.quillmoor-000000.tmp"));
  EXPECT_TRUE(exists("content/fr/queue/.quillmoor-fresh1.tmp"));
  EXPECT_TRUE(exists("content/fr/queue/.quillmoor-AbC123.tmp.md")) << "not a name of ours";
  EXPECT_TRUE(exists("content/fr/queue/notes.tmp"));
  EXPECT_TRUE(exists("content/fr/queue/.quillmoor-toolong1.tmp"));
}

TEST_F(StoreTest, AStampTellsAnyChangeOfTheFile) {
  write("x.md", "original");
  const auto stamp = stamp_file(path("x.md"));
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->size, 8u);
  EXPECT_EQ(stamp->hash, content_hash("original"));
  EXPECT_FALSE(changed_since(path("x.md"), *stamp));

  struct stat st {};
  ASSERT_EQ(::stat(path("x.md").c_str(), &st), 0);
  // These times are taken before the rewrite, so that they can be put back on the changed file.
  const struct timespec same_time[2] = {st.st_atim, st.st_mtim};
  // Same size and the same modification time: only the bytes tell.
  write("x.md", "ORIGINAL");
  ASSERT_EQ(::utimensat(AT_FDCWD, path("x.md").c_str(), same_time, 0), 0);
  EXPECT_TRUE(changed_since(path("x.md"), *stamp));
  // The same bytes written again: the time tells.
  write("x.md", "original");
  // Five seconds later than the stamped time, so size and hash agree with the stamp and the time
  // alone differs.
  const struct timespec later[2] = {st.st_atim, {st.st_mtim.tv_sec + 5, st.st_mtim.tv_nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path("x.md").c_str(), later, 0), 0);
  EXPECT_TRUE(changed_since(path("x.md"), *stamp));
  // A file that is gone is left to the operation that needs it.
  std::filesystem::remove(path("x.md"));
  EXPECT_FALSE(changed_since(path("x.md"), *stamp));
}

}  // namespace
}  // namespace quillmoor::test
