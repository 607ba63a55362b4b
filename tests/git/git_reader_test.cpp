// The reader on real repositories: what the top bar and the markers are made from, the
// states that hold Commit and Pull back, history across a move, and that reading runs
// nothing the repository configures.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "git_repo.h"
#include "platform/git_reader.h"
#include "support/temp_dir.h"

namespace quillmoor::test {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so the file is flushed and closed when the statement ends and the
// next git command already sees the whole text. An existing file is replaced, not appended to.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::trunc) << text;
}

class GitReaderTest : public testing::Test {
 protected:
  // `work` is created first because make_repository runs git inside it and does not make the
  // folder itself.
  GitReaderTest() {
    fs::create_directories(work);
    repo = make_repository(work, dir.path() / "origin.git");
  }
  // Must stay above `work`: members are initialised in the order they are declared, and `work` is
  // built from this folder's path.
  TempDir dir;
  fs::path work = dir.path() / "site";
  OriginAndClone repo;
};

// Uses a temporary folder of its own, because `dir` already contains the fixture's work tree and
// bare origin.
TEST_F(GitReaderTest, AFolderOutsideGitHasNoStatus) {
  TempDir outside;
  EXPECT_EQ(git_status_of(outside.path().string()), std::nullopt);
}

// The project is a subfolder of the work tree, so the status has to name the repository's root
// while limiting the changes to the project.
TEST_F(GitReaderTest, ChangesAreThoseUnderTheProjectFolderByTheirPaths) {
  write(work / "blog/content/fr/queue/a.md", "new\n");
  write(work / "blog/kept.md", "kept\n");
  write(work / "elsewhere.md", "outside the project\n");
  run_git(work, {"add", "blog/kept.md"});
  run_git(work, {"commit", "-q", "-m", "Kept"});
  // Written after the commit, so kept.md is a tracked file with other content, while a.md was
  // never added: one Changed and one New.
  write(work / "blog/kept.md", "changed\n");
  const std::string project = (work / "blog").string();

  const auto status = git_status_of(project);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->workdir, work.string());
  EXPECT_EQ(status->branch, "main");
  EXPECT_EQ(status->upstream, "origin/main");
  // The first commit was pushed by make_repository and "Kept" was not, so the branch is one ahead
  // and none behind.
  EXPECT_EQ(status->ahead, 1);
  EXPECT_EQ(status->behind, 0);
  EXPECT_TRUE(status->has_identity);
  // Paths are absolute, the folder's prefix included. elsewhere.md is untracked too, but it lies
  // beside the project folder and must not be listed.
  EXPECT_EQ(status->changes, (decltype(status->changes){
                                 {project + "/content/fr/queue/a.md", GitChange::New},
                                 {project + "/kept.md", GitChange::Changed},
                             }));
}

TEST_F(GitReaderTest, StatesThatHoldCommitAndPullBackAreRead) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* text;
  };
  const std::vector<Case> cases{
      {"merge in progress",
       [](const fs::path& w) {
         // Both branches rewrite the only line of README, so the merge stops on a conflict and git
         // exits with an error. That is the state wanted here, hence `may_fail`.
         run_git(w, {"checkout", "-q", "-b", "side"});
         write(w / "README", "side\n");
         run_git(w, {"commit", "-q", "-am", "Side"});
         run_git(w, {"checkout", "-q", "main"});
         write(w / "README", "main\n");
         run_git(w, {"commit", "-q", "-am", "Main"});
         run_git(w, {"merge", "-q", "side"}, /*may_fail=*/true);
       },
       "Merge in progress"},
      {"locked index", [](const fs::path& w) { write(w / ".git/index.lock", ""); }, "Index locked"},
      {"detached HEAD",
       [](const fs::path& w) {
         run_git(w, {"checkout", "-q", "--detach"});
       },
       "Detached HEAD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a repository of its own, since a half-finished merge or a lock file would
    // otherwise still be there for the next case.
    TempDir here;
    const fs::path w = here.path() / "site";
    fs::create_directories(w);
    make_repository(w, here.path() / "origin.git");
    c.make(w);
    const auto status = git_status_of(w.string());
    ASSERT_TRUE(status);
    EXPECT_EQ(git_state_text(*status), c.text);
    EXPECT_TRUE(git_blocked_reason(*status));
  }
  // The counterpart of the cases: the fixture's untouched repository has neither a state to show
  // nor a reason to block.
  const auto clean = git_status_of(work.string());
  ASSERT_TRUE(clean);
  EXPECT_EQ(git_state_text(*clean), std::nullopt);
  EXPECT_EQ(git_blocked_reason(*clean), std::nullopt);
}

// The configured commands each create the file `ran`, so its absence at the end shows that none of
// them was started.
TEST_F(GitReaderTest, ReadingRunsNoFilterTheRepositoryConfigures) {
  const fs::path ran = dir.path() / "filter-ran";
  write(work / "post.md", "text\n");
  run_git(work, {"add", "-A"});
  run_git(work, {"commit", "-q", "-m", "Post"});
  // Configured only now, so that the commit above did not run it either.
  write(work / ".gitattributes", "*.md filter=trap\n");
  // The trailing `cat` passes the content on, so the filter would work normally if it ran, and
  // only the touched file would betray it.
  run_git(work, {"config", "filter.trap.clean", "touch " + ran.string() + "; cat"});
  run_git(work, {"config", "filter.trap.smudge", "touch " + ran.string() + "; cat"});
  run_git(work, {"config", "core.fsmonitor", "touch " + ran.string()});
  // Same size, another time: the status must read the file's content to compare it.
  write(work / "post.md", "TEXT\n");

  const auto status = git_status_of(work.string());
  ASSERT_TRUE(status);
  EXPECT_EQ(status->change_of((work / "post.md").string()), GitChange::Changed);
  const auto commits = git_history_of((work / "post.md").string(), 10);
  ASSERT_TRUE(commits);
  ASSERT_FALSE(commits->empty());
  // The work tree holds "TEXT" by now, so the lower-case text can only come from the commit.
  EXPECT_EQ(git_file_at(work.string(), commits->front().id, "post.md"), "text\n");
  // Checked last, so that it covers the status, the history and the reading of an old version
  // together.
  EXPECT_FALSE(fs::exists(ran)) << "a filter or monitor of the repository ran";
}

// The versions differ by one line at a time, which keeps the file recognisable when the publish
// both moves it and edits its status.
TEST_F(GitReaderTest, HistoryFollowsThePostAcrossPublishMovesCommittedOrNot) {
  write(work / "content/fr/queue/p.md", "---\nstatus: draft\n---\nFirst words.\nMore.\nMore.\n");
  run_git(work, {"add", "-A"});
  run_git(work, {"commit", "-q", "-m", "Write p"});
  write(work / "content/fr/queue/p.md", "---\nstatus: draft\n---\nSecond words.\nMore.\nMore.\n");
  run_git(work, {"commit", "-q", "-am", "Edit p"});
  // A commit that does not touch the post; it must be absent from the history below.
  write(work / "content/other.md", "unrelated\n");
  run_git(work, {"add", "-A"});
  run_git(work, {"commit", "-q", "-m", "Unrelated"});
  // A publish, committed: moved and its status changed.
  fs::create_directories(work / "content/fr/blog");
  fs::rename(work / "content/fr/queue/p.md", work / "content/fr/blog/p.md");
  write(work / "content/fr/blog/p.md",
        "---\nstatus: published\n---\nSecond words.\nMore.\nMore.\n");
  run_git(work, {"add", "-A"});
  run_git(work, {"commit", "-q", "-m", "Publish p"});

  auto subjects = [](const std::vector<GitCommit>& commits) {
    std::vector<std::string> out;
    for (const GitCommit& c : commits) out.push_back(c.subject);
    return out;
  };
  const auto history = git_history_of((work / "content/fr/blog/p.md").string(), 50);
  ASSERT_TRUE(history);
  EXPECT_EQ(subjects(*history), (std::vector<std::string>{"Publish p", "Edit p", "Write p"}));
  // The oldest entry carries the path the file had in that commit, not today's path. Reading the
  // old version needs it, as the call to git_file_at below shows.
  EXPECT_EQ(history->back().path, "content/fr/queue/p.md");
  EXPECT_EQ(history->front().author, "Ann Writer");
  EXPECT_EQ(git_file_at(work.string(), history->back().id, history->back().path),
            "---\nstatus: draft\n---\nFirst words.\nMore.\nMore.\n");

  // Moved back in the work tree and not committed: the history is still found.
  fs::rename(work / "content/fr/blog/p.md", work / "content/fr/queue/p.md");
  // The file ends up under content/en/blog, a path no commit has ever held, so its history can
  // only be found through the uncommitted move. The expected subjects are the same three as
  // before.
  fs::create_directories(work / "content/en/blog");
  fs::rename(work / "content/fr/queue/p.md", work / "content/en/blog/p.md");
  const auto moved = git_history_of((work / "content/en/blog/p.md").string(), 50);
  ASSERT_TRUE(moved);
  EXPECT_EQ(subjects(*moved), (std::vector<std::string>{"Publish p", "Edit p", "Write p"}));
}

}  // namespace
}  // namespace quillmoor::test
