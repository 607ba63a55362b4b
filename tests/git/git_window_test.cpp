// The window's git parts on the headless host, with the real reader and the user's `git` run
// by the real process runner: the top bar, the markers, the commit dialog, push and pull.

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "git_repo.h"
#include "platform/git_reader.h"
#include "platform/process_site_script.h"
#include "state/project/site_script.h"
#include "state/user/trust_store.h"
#include "state/user/user_folders.h"
#include "support/loopback_server.h"
#include "support/open_project.h"
#include "support/post_files.h"
#include "support/test_app.h"

// POSIX leaves it to the program to declare this table of "NAME=value" strings.
extern char** environ;

namespace quillmoor::test {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;
using namespace std::chrono_literals;

// git_home comes first because it changes HOME and the git variables: the copy taken here must
// already contain them, or the window's git would use another configuration than run_git.
Environment process_environment() {
  (void)git_home();
  Environment env;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string text(*entry);
    // Splits at the first equals sign, so "A=b=c" gives the variable A with the value "b=c". An
    // entry without one is skipped.
    const auto equals = text.find('=');
    if (equals != std::string::npos)
      env.variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  return env;
}

constexpr const char* kProjectFile =
    "site_name: S\nsite_url: https://s.example\nauthor: A\ndefault_tags: []\n"
    "system_prompt: Write.\nsocial_enabled: true\n";

// Two git paths meet here: the window works through `reader` and `runner`, while the test changes
// and inspects the same repository through run_git. `last_status` ties them together, as settle
// compares it with what is on disk.
class GitWindowTest : public testing::Test {
 public:
  // The order matters: the project's files are written before make_repository, whose first commit
  // takes them, so each test begins with a clean status and two committed posts. The reader, the
  // runner and the trust answer are set before any test opens the window.
  GitWindowTest() {
    app.write_file("quillmoor.yaml", kProjectFile);
    app.write_file("content/fr/queue/first.md",
                   post_text({.title = "First", .date = "2025-01-01"}));
    app.write_file("content/fr/queue/second.md",
                   post_text({.title = "Second", .date = "2025-01-02"}));
    // Opened once first, so that the project file the repository holds is already complete.
    (void)open_project(app.project());
    repo = make_repository(app.project(), fs::path(app.project()).parent_path() / "origin.git");
    app.git = &reader;
    app.git_runner = &runner;
    // The project runs no command of its own: its git runs go by the answer for git.
    app.trust_command(kGitCommand);
  }
  // Dispatches what is ready on the GLib main context while the members still exist, since they
  // are destroyed only after this body. The context is the process's default one, so leftovers
  // would otherwise run during the next test.
  ~GitWindowTest() override {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  void start() {
    app.open_project();
    settle();
  }
  // Runs the window and the runner's main loop until `done`.
  bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    // A steady clock keeps the limit right even if the system time is changed during the run.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      // Two queues have to move: the GLib context, then the work posted to the app. `done` is
      // checked after both have run dry, and the short sleep leaves time to the git process and
      // other threads.
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      app.run_until_idle();
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  // Waits until the status the window shows is the one on disk now.
  void settle() {
    // Read once, directly from disk, so a change has to be complete before settle is called. It
    // returns after one round if the window already has this status. In the failure message, 999
    // stands for no status at all.
    const auto now = git_status_of(app.project());
    // A failed ASSERT leaves only this helper, not the test that called it, so later expectations
    // still run and may fail as well.
    ASSERT_TRUE(wait_for([&] { return state_git() == now; }))
        << "the status did not arrive: " << (last_status ? last_status->changes.size() : 999)
        << " vs " << (now ? now->changes.size() : 999) << " "
        << (now && !now->changes.empty() ? now->changes.rbegin()->first : "")
        << (last_status && !last_status->changes.empty() ? last_status->changes.begin()->first
                                                         : "");
  }
  std::optional<GitStatus> state_git() { return last_status; }
  // Tells the window what a git run from a terminal changed in the repository's own folder,
  // as the folder watch would.
  void repository_changed() {
    app.folder_watcher.touch((fs::path(app.project()) / ".git" / "index").string());
    app.advance(1s);
  }
  // Another program changes a file; the window hears of it once the burst settles.
  void change_file(const std::string& relative, const std::string& text) {
    app.change_file(relative, text);
    app.advance(2s);
  }
  // An absent notice reads as empty text, so that wait_for can poll before one has appeared.
  std::string notice() const { return app.exists(".notice-text") ? app.text(".notice-text") : ""; }
  bool notice_is(const std::string& text) {
    return wait_for([&] { return notice() == text; });
  }
  // A post added to the origin from another clone.
  void push_post(const std::string& relative, const char* title) {
    push_from_elsewhere(repo, relative, post_text({.title = title}));
  }
  // `ref` is there for the bare origin, where the tests ask for "main" by name. The newline git
  // prints is stripped so that subjects compare directly.
  std::string head_subject(const fs::path& where, const char* ref = "HEAD") {
    std::string out = run_git(where, {"log", "-1", "--format=%s", ref});
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // The order of the members below counts: `reader` is built from `app` and keeps a reference to
  // `last_status`, so both are declared before it.
  TestApp app;
  // Reports each status it hands the window, so that a test knows when one has arrived.
  class RecordingReader final : public GitReader {
   public:
    RecordingReader(Executor& ui, std::optional<GitStatus>& last) : m_real(ui), m_last(last) {}
    Cancel read_status(std::string folder, Done<std::optional<GitStatus>> done) override {
      return m_real.read_status(std::move(folder), [this, done](std::optional<GitStatus> s) {
        // Stored before `done` gets the status, because the value is moved away in the next step.
        // Whatever the window does in response, `last_status` is already up to date.
        m_last = s;
        done(std::move(s));
      });
    }
    Cancel read_history(std::string file, std::size_t limit,
                        Done<Result<std::vector<GitCommit>>> done) override {
      return m_real.read_history(std::move(file), limit, std::move(done));
    }
    Cancel read_file_at(std::string workdir, std::string commit, std::string path,
                        Done<Result<std::string>> done) override {
      return m_real.read_file_at(std::move(workdir), std::move(commit), std::move(path),
                                 std::move(done));
    }

   private:
    Libgit2Reader m_real;
    std::optional<GitStatus>& m_last;
  };
  std::optional<GitStatus> last_status;
  RecordingReader reader{app, last_status};
  // Built from the environment with the test's home folder, so a commit made by the window has the
  // same identity as one made by run_git.
  ProcessSiteScript runner{"", git_environment(process_environment()), 60s};
  OriginAndClone repo;
};

TEST_F(GitWindowTest, AFolderOutsideGitShowsNoneOfIt) {
  // Without .git the project is an ordinary folder: its posts must still be listed, with no bar
  // and no markers.
  fs::remove_all(fs::path(app.project()) / ".git");
  app.open_project();
  ASSERT_TRUE(wait_for([&] { return last_status == std::nullopt && app.exists(".post-item"); }));
  EXPECT_FALSE(app.exists(".git-bar"));
  EXPECT_FALSE(app.exists(".git-marker"));
}

TEST_F(GitWindowTest, GitWaitsForTheUsersTrustAndTrustAsksAboutGit) {
  // Takes back the answer the constructor stored, before the window opens and reads it.
  ASSERT_TRUE(TrustStore(user_folders(app.environment).config).forget(app.project()));
  // Leaves something to commit, so that the button is disabled for want of trust and not because
  // there are no changes.
  app.write_file("content/fr/queue/first.md", post_text({.title = "First, again"}));
  start();
  const std::string waiting =
      "Waiting for trust: git runs this repository's hooks. Choose Trust… to answer.";
  EXPECT_TRUE(app.disabled(".btn-commit"));
  EXPECT_TRUE(app.disabled(".btn-pull"));
  EXPECT_EQ(app.attr(".btn-commit", "title"), waiting);

  app.click(".btn-git-trust");
  EXPECT_EQ(app.text(".trust-dialog .trust-command"), "git");
  EXPECT_EQ(app.text(".trust-explanation"),
            "Quillmoor runs git in the project folder to commit, push and pull, and git runs "
            "this repository's hooks. Run it only if you trust this folder.");
  // Declining must not be final: the title changes to "Not trusted", and the trust button is still
  // there to be clicked again below.
  app.click(".trust-dont-run");
  EXPECT_FALSE(app.exists(".trust-dialog"));
  EXPECT_EQ(app.attr(".btn-pull", "title"),
            "Not trusted: git runs this repository's hooks. Choose Trust… to answer again.");
  EXPECT_FALSE(app.exists(".notice-text")) << "a question about git runs nothing and says nothing";

  app.click(".btn-git-trust");
  app.click(".trust-run");
  EXPECT_FALSE(app.disabled(".btn-commit"));
  EXPECT_FALSE(app.exists(".btn-git-trust"));
  // Answering the question runs nothing by itself: no run is recorded in `app.site_script`.
  EXPECT_TRUE(app.site_script.runs.empty());
}

TEST_F(GitWindowTest, PublishThenCommitOrCommitAndPushFromTheDialog) {
  for (const bool push : {false, true}) {
    SCOPED_TRACE(push ? "commit and push" : "commit");
    if (push) {
      // The first round's commit was never pushed, so origin/main is still the first commit.
      // Resetting to it puts the post back in the queue, and the second round starts from the same
      // state as the first.
      run_git(app.project(), {"reset", "-q", "--hard", "origin/main"});
      app.restart();
    } else {
      start();
    }
    settle();
    EXPECT_EQ(app.text(".git-branch"), "main");
    EXPECT_TRUE(app.disabled(".btn-commit")) << "nothing changed yet";
    EXPECT_EQ(app.attr(".btn-commit", "title"), "Nothing to commit");

    app.click(".btn-publish", 0);
    settle();
    // Git sees the publish as two changes, a new file and a deleted one, but the deleted path has
    // no row any more, so there is one marker. The dialog below lists both paths.
    EXPECT_EQ(app.texts(".git-marker"), Texts{"new"}) << "the published file is new";
    EXPECT_EQ(app.attr(".git-marker", "title"), "New since the last commit");
    EXPECT_FALSE(app.disabled(".btn-commit"));

    app.click(".btn-commit");
    EXPECT_EQ(app.value(".commit-message"), "Publish “First”");
    EXPECT_EQ(app.texts(".commit-file-path"),
              (Texts{"content/fr/blog/first.md", "content/fr/queue/first.md"}));
    EXPECT_EQ(app.texts(".commit-file-change"), (Texts{"new", "deleted"}));
    // Both halves of the move are checked from the start; committing just one would leave the post
    // twice or not at all in the repository.
    for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(app.attr(".commit-file input", "checked", i));
    EXPECT_FALSE(app.exists(".commit-name")) << "git knows who commits";

    app.click(push ? ".btn-commit-push" : ".btn-commit-only");
    EXPECT_FALSE(app.exists(".commit-dialog"));
    ASSERT_TRUE(notice_is(push ? "Committed and pushed." : "Committed.")) << notice();
    settle();
    EXPECT_EQ(head_subject(app.project()), "Publish “First”");
    // "First" here is the subject of the commit made by make_repository, not the post's title:
    // without a push the origin has not moved.
    EXPECT_EQ(head_subject(repo.origin, "main"), push ? "Publish “First”" : "First");
    // Only an unpushed commit leaves the branch ahead; after the push the arrow is gone.
    EXPECT_EQ(app.exists(".git-ahead"), !push);
    if (!push) {
      EXPECT_EQ(app.text(".git-ahead"), "↑1");
    }
    EXPECT_FALSE(app.exists(".git-marker")) << "the markers follow the commit";
    // Asks git itself, limited to the content folder, so that the check does not rest on the
    // window's own view.
    EXPECT_EQ(run_git(app.project(), {"status", "--porcelain", "content"}), "");
  }
}

TEST_F(GitWindowTest, UncheckedFilesStayOutOfTheCommitAndSavesMarkRowsChanged) {
  start();
  // One committed post is edited and one is added, which gives one marker of each kind and a
  // proposed message that counts 2 posts.
  change_file("content/fr/queue/second.md", post_text({.title = "Second", .body = "Edited."}));
  change_file("content/fr/queue/third.md", post_text({.title = "Third"}));
  settle();
  EXPECT_EQ(app.texts(".git-marker"), (Texts{"changed", "new"}));
  EXPECT_EQ(app.attr(".git-marker.git-changed", "title"), "Changed since the last commit");

  app.click(".btn-commit");
  EXPECT_EQ(app.value(".commit-message"), "Update 2 posts");
  app.click(".commit-file input", 1);  // third.md
  app.input(".commit-message", "Edit the second post");
  app.click(".btn-commit-only");
  ASSERT_TRUE(notice_is("Committed.")) << notice();
  settle();
  EXPECT_EQ(head_subject(app.project()), "Edit the second post");
  // third.md was unchecked, so it must still be untracked after the commit, while the edited post
  // has lost its marker.
  EXPECT_EQ(app.texts(".git-marker"), Texts{"new"}) << "the unchecked file is still new";
}

// The window proposes "Publish …" for a publish it has seen. Once that publish has been committed
// elsewhere, the proposal must describe only what is left, here one edited post.
TEST_F(GitWindowTest, APublishCommittedFromATerminalNoLongerNamesTheNextCommit) {
  start();
  app.click(".btn-publish", 0);
  settle();
  // `-A` stages both the removal from the queue and the new file in the blog folder, so nothing of
  // the publish remains uncommitted.
  run_git(app.project(), {"add", "-A", "content"});
  run_git(app.project(), {"commit", "-q", "-m", "From a terminal"});
  change_file("content/fr/queue/second.md", post_text({.title = "Second", .body = "Edited."}));
  settle();
  app.click(".btn-commit");
  EXPECT_EQ(app.value(".commit-message"), "Update 1 posts");
  EXPECT_EQ(app.texts(".commit-file-path"), Texts{"content/fr/queue/second.md"});
}

TEST_F(GitWindowTest, ACommitFromATerminalClearsTheMarkersItCommitted) {
  app.write_file("content/fr/queue/second.md", post_text({.title = "Second", .body = "Edited."}));
  start();
  ASSERT_EQ(app.texts(".git-marker"), Texts{"changed"});
  // Changes only the repository's own data; the post's file stays as it is. The window can
  // therefore learn of the commit only through the change under .git reported next.
  run_git(app.project(), {"commit", "-q", "-am", "From a terminal"});
  repository_changed();
  settle();
  EXPECT_TRUE(app.texts(".git-marker").empty()) << "no post changed, yet the status followed";
}

TEST_F(GitWindowTest, EscapeAndCancelCloseTheDialogWithoutCommitting) {
  start();
  change_file("content/fr/queue/second.md", post_text({.title = "Second", .body = "Edited."}));
  settle();
  app.click(".btn-commit");
  app.key("Escape");
  EXPECT_FALSE(app.exists(".commit-dialog"));
  app.click(".btn-commit");
  app.click(".btn-cancel");
  EXPECT_FALSE(app.exists(".commit-dialog"));
  // Still the fixture's first commit, so neither way of closing the dialog has committed the
  // edited post.
  EXPECT_EQ(head_subject(app.project()), "First");
}

TEST_F(GitWindowTest, WithoutAnIdentityTheDialogAsksAndTheRepositoryKeepsIt) {
  // Called after the constructor, whose commit needed an identity. The next fixture writes the
  // identity again through make_repository, so this does not reach other tests.
  set_global_identity(false);
  start();
  change_file("content/fr/queue/second.md", post_text({.title = "Second", .body = "Edited."}));
  settle();
  app.click(".btn-commit");
  ASSERT_TRUE(app.exists(".commit-name"));
  // Both fields are still empty: the dialog has to stay open with an error instead of starting a
  // commit that git would refuse.
  app.click(".btn-commit-only");
  EXPECT_EQ(app.text(".commit-dialog .settings-error"),
            "Enter a name and an e-mail for your commits.");
  // A name that looks like an option of `git config`. If it were taken as one, it would not be
  // stored in the repository, and the check below would fail.
  app.input(".commit-name", "--global");
  app.input(".commit-email", "bea@example.org");
  app.click(".btn-commit-only");
  ASSERT_TRUE(notice_is("Committed.")) << notice();
  EXPECT_EQ(run_git(app.project(), {"config", "--local", "user.name"}), "--global\n")
      << "a name is stored as typed, never read as an option";
  // Removes both values from the repository, so that the dialog has to ask a second time, now for
  // an ordinary name.
  run_git(app.project(), {"config", "--local", "--unset", "user.name"});
  run_git(app.project(), {"config", "--local", "--unset", "user.email"});
  change_file("content/fr/queue/second.md", post_text({.title = "Second", .body = "Again."}));
  settle();
  app.click(".btn-commit");
  ASSERT_TRUE(app.exists(".commit-name"));
  app.input(".commit-name", "Bea Author");
  app.input(".commit-email", "bea@example.org");
  app.click(".btn-commit-only");
  ASSERT_TRUE(notice_is("Committed.")) << notice();
  EXPECT_EQ(run_git(app.project(), {"config", "--local", "user.name"}), "Bea Author\n");
  EXPECT_EQ(run_git(app.project(), {"config", "--local", "user.email"}), "bea@example.org\n");
  EXPECT_EQ(run_git(app.project(), {"log", "-1", "--format=%an <%ae>"}),
            "Bea Author <bea@example.org>\n");
  // `git config --get` exits with an error when the key is missing, which is the result hoped for,
  // so the run may fail. The empty output is what counts.
  EXPECT_EQ(run_git(git_home(), {"config", "--global", "--get", "user.name"}, true), "")
      << "the user's own configuration is left alone";
}

TEST_F(GitWindowTest, APushTheRemoteRefusesShowsWhatItSaid) {
  // Git runs this hook in the receiving repository before it updates any ref, and a non-zero exit
  // rejects the whole push. What the hook prints to standard error is passed on to the pushing
  // side.
  const fs::path hook = repo.origin / "hooks/pre-receive";
  std::ofstream(hook) << "#!/bin/sh\necho 'pushes are closed today' >&2\nexit 1\n";
  // Git ignores a hook that is not executable, and the push would then succeed.
  fs::permissions(hook, fs::perms::owner_all);
  start();
  change_file("content/fr/queue/second.md", post_text({.title = "Second", .body = "Edited."}));
  settle();
  app.click(".btn-commit");
  app.click(".btn-commit-push");
  ASSERT_TRUE(wait_for([&] { return notice().starts_with("Committed, but the push failed: "); }))
      << notice();
  EXPECT_NE(notice().find("pushes are closed today"), std::string::npos) << notice();
  settle();
  // The commit itself was made before the push was refused, so the branch stays one ahead.
  EXPECT_EQ(app.text(".git-ahead"), "↑1");
}

TEST_F(GitWindowTest, APushThatNeedsAPasswordFailsAtOnceInsteadOfWaitingForAPrompt) {
  // A remote that asks every request to log in; with no credential helper git has nobody to
  // ask, and says so.
  RawServer server(
      "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"site\"\r\n"
      "Content-Length: 0\r\nConnection: close\r\n\r\n");
  // `--push` changes only the address used for pushing; fetches still go to the local origin.
  run_git(app.project(),
          {"remote", "set-url", "--push", "origin", server.base_url() + "/site.git"});
  start();
  change_file("content/fr/queue/second.md", post_text({.title = "Second", .body = "Edited."}));
  settle();
  app.click(".btn-commit");
  app.click(".btn-commit-push");
  ASSERT_TRUE(wait_for([&] { return notice().starts_with("Committed, but the push failed: "); }))
      << notice();
  // Git's own words when it needs a login but may not ask on the terminal. Finding them shows that
  // the push ended by this refusal and not by running into a time limit.
  EXPECT_NE(notice().find("terminal prompts disabled"), std::string::npos) << notice();
}

// Builds four versions of one post: the first commit, a rewording in the queue, the publish, and a
// rewrite at the new path. The history must join them although the path changes halfway.
TEST_F(GitWindowTest, HistoryShowsEarlierVersionsAcrossAPublishAndRestoresOneAsUnsavedText) {
  const std::string first =
      post_text({.title = "First", .date = "2025-01-01", .body = "Old words."});
  app.write_file("content/fr/queue/first.md", first);
  run_git(app.project(), {"commit", "-q", "-am", "Reword first"});
  start();
  app.click(".btn-publish", 0);
  settle();
  app.click(".btn-commit");
  app.click(".btn-commit-only");
  ASSERT_TRUE(notice_is("Committed.")) << notice();
  change_file("content/fr/blog/first.md",
              post_text({.title = "First", .status = "published", .body = "New words."}));
  // Committed outside the window, so repository_changed has to report it before settle can
  // succeed.
  run_git(app.project(), {"commit", "-q", "-am", "Rewrite first"});
  repository_changed();
  settle();

  app.click(".post-item-title", "First");
  app.click(".btn-history");
  ASSERT_TRUE(wait_for([&] { return app.exists(".history-item"); }));
  EXPECT_EQ(app.texts(".history-subject"),
            (Texts{"Rewrite first", "Publish “First”", "Reword first", "First"}));
  EXPECT_EQ(app.text(".history-author"), "Ann Writer");

  // Entries run from newest to oldest, counted from 0, so 2 is "Reword first": the version with
  // "Old words.", saved while the post was still in the queue.
  app.click(".history-item", 2);
  ASSERT_TRUE(wait_for([&] { return app.exists(".btn-restore"); }));
  EXPECT_NE(app.html(".preview-content").find("Old words."), std::string::npos);
  // The editor's text is taken while the old version is in the preview. It must be the current
  // one, since looking at a version does not change the text being edited.
  const std::string on_disk = app.value(".md-editor");
  EXPECT_EQ(on_disk.find("Old words."), std::string::npos) << "only the preview shows it";

  app.input(".md-editor", on_disk + "Typed.");
  EXPECT_FALSE(app.exists(".btn-restore")) << "typing shows the text being typed";
  EXPECT_EQ(app.html(".preview-content").find("Old words."), std::string::npos);
  // Puts the saved text back, so that the restore below starts from an editor without changes of
  // its own.
  app.input(".md-editor", on_disk);
  app.click(".history-item", 2);
  ASSERT_TRUE(wait_for([&] { return app.exists(".btn-restore"); }));

  app.click(".btn-restore");
  EXPECT_FALSE(app.exists(".btn-restore"));
  // The whole file comes back, front matter included, not only the body seen in the preview.
  EXPECT_EQ(app.value(".md-editor"), first) << "the editor holds the old text";
  EXPECT_TRUE(app.exists(".draft-dot")) << "as unsaved changes";
  // Reads the file from disk, because the editor's value cannot show whether the restore also
  // wrote it.
  std::ifstream file(fs::path(app.project()) / "content/fr/blog/first.md");
  const std::string kept((std::istreambuf_iterator<char>(file)), {});
  EXPECT_EQ(kept.find("Old words."), std::string::npos) << "nothing is written until a save";
}

TEST_F(GitWindowTest, AfterPublishingCommitAndPushIsKeptPerProjectAndRunsOnPublish) {
  start();
  app.click(".btn-icon", "⚙");
  EXPECT_EQ(app.texts(".after-publish .choice-btn"),
            (Texts{"Nothing", "Commit", "Commit and push"}));
  // The first choice, "Nothing", is active before anyone has chosen.
  EXPECT_EQ(app.classes(".after-publish .choice-btn", 0), "choice-btn active");
  app.click(".after-publish .choice-btn", "Commit and push");
  app.key("Escape");
  app.restart();
  ASSERT_TRUE(wait_for([&] { return app.exists(".git-bar"); }));
  app.click(".btn-icon", "⚙");
  EXPECT_EQ(app.classes(".after-publish .choice-btn", 2), "choice-btn active")
      << "the choice is kept";
  app.key("Escape");
  // Covers the whole work tree, so it would also show a choice written to the project file.
  EXPECT_EQ(run_git(app.project(), {"status", "--porcelain"}), "")
      << "nothing of it in the repository";

  // One click is enough: the commit and the push follow without the dialog being opened. The
  // origin's subject below confirms that the push arrived.
  app.click(".btn-publish", 0);
  ASSERT_TRUE(notice_is("Committed and pushed.")) << notice();
  EXPECT_EQ(head_subject(repo.origin, "main"), "Publish “First”");
}

// `make` prepares the repository before the window opens, and `notice` is the text expected after
// the pull. With `notice_is_prefix` only its start is compared, because git's own message follows.
struct PullCase {
  const char* name;
  std::function<void(GitWindowTest&)> make;
  std::string notice;
  bool notice_is_prefix = false;
};

class PullTest : public GitWindowTest, public testing::WithParamInterface<PullCase> {};

TEST_P(PullTest, PullFastForwardsOnlyAndSaysWhyNot) {
  const PullCase& c = GetParam();
  // Runs before start, so the window opens on the prepared state. A commit pushed from elsewhere
  // is unknown to this work tree until the pull fetches it.
  c.make(*this);
  start();
  app.click(".btn-pull");
  ASSERT_TRUE(wait_for([&] {
    return c.notice_is_prefix ? notice().starts_with(c.notice) : notice() == c.notice;
  })) << notice();
  settle();
  if (std::string(c.name) == "fast_forward") {
    EXPECT_EQ(head_subject(app.project()), "From elsewhere");
    // The fixture's two posts and the pulled one.
    EXPECT_EQ(app.count(".post-item-title"), 3u) << "the lists follow the pulled files";
    EXPECT_FALSE(app.exists(".git-behind"));
  }
  if (std::string(c.name) == "local_changes_in_the_way")
    EXPECT_NE(notice().find("second.md"), std::string::npos) << "git's own message";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PullTest,
    testing::Values(
        PullCase{"fast_forward",
                 [](GitWindowTest& t) { t.push_post("content/fr/queue/pulled.md", "Pulled"); },
                 "Pulled 1 commit from origin/main."},
        PullCase{"up_to_date", [](GitWindowTest&) {}, "Already up to date."},
        PullCase{"diverged",
                 [](GitWindowTest& t) {
                   // The origin gains one commit and the local branch another, so neither contains
                   // the other and no fast-forward is possible.
                   t.push_post("content/fr/queue/pulled.md", "Pulled");
                   t.app.write_file("content/fr/queue/local.md", post_text({.title = "Local"}));
                   run_git(t.app.project(), {"add", "-A"});
                   run_git(t.app.project(), {"commit", "-q", "-m", "Local"});
                 },
                 "Cannot pull: main and origin/main have diverged. Merge them in a terminal."},
        PullCase{"local_changes_in_the_way",
                 [](GitWindowTest& t) {
                   // The same file is changed in the origin and, uncommitted, in the work tree.
                   // The branches have not diverged, so a fast-forward is tried, and git refuses
                   // to overwrite the local edit.
                   t.push_post("content/fr/queue/second.md", "Second from elsewhere");
                   t.app.write_file("content/fr/queue/second.md",
                                    post_text({.title = "Second here"}));
                 },
                 "Pull failed: ", true}),
    [](const testing::TestParamInfo<PullCase>& info) { return std::string(info.param.name); });

TEST_F(GitWindowTest, WithoutAnUpstreamPullWaitsAndSaysWhy) {
  // The branch keeps its commits but follows nothing: there is no count to show and nothing to
  // pull from.
  run_git(app.project(), {"branch", "-q", "--unset-upstream"});
  start();
  EXPECT_FALSE(app.exists(".git-ahead"));
  EXPECT_TRUE(app.disabled(".btn-pull"));
  EXPECT_EQ(app.attr(".btn-pull", "title"), "main has no upstream branch");
}

// `state` is the short text in the bar; `reason` is the longer one that both disabled buttons show
// as their title.
struct BlockedCase {
  const char* name;
  std::function<void(const fs::path&)> make;
  const char* state;
  const char* reason;
};

class BlockedTest : public GitWindowTest, public testing::WithParamInterface<BlockedCase> {};

TEST_P(BlockedTest, AnOperationInProgressDisablesCommitAndPullWithTheReason) {
  const BlockedCase& c = GetParam();
  c.make(app.project());
  // Something to commit, so that the commit button is disabled by the state of the repository and
  // not by an empty list of changes.
  app.write_file("content/fr/queue/new.md", post_text({.title = "New"}));
  start();
  EXPECT_EQ(app.text(".git-state"), c.state);
  for (const char* button : {".btn-commit", ".btn-pull"}) {
    EXPECT_TRUE(app.disabled(button)) << button;
    EXPECT_EQ(app.attr(button, "title"), c.reason) << button;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockedTest,
    testing::Values(
        BlockedCase{"merge",
                    [](const fs::path& w) {
                      // The two branches give README different text, so the merge ends in a
                      // conflict and stays open. Git reports this as an error, which the last
                      // argument of the merge run allows.
                      run_git(w, {"checkout", "-q", "-b", "side"});
                      std::ofstream(w / "README") << "side\n";
                      run_git(w, {"commit", "-q", "-am", "Side"});
                      run_git(w, {"checkout", "-q", "main"});
                      std::ofstream(w / "README") << "main\n";
                      run_git(w, {"commit", "-q", "-am", "Main"});
                      run_git(w, {"merge", "-q", "side"}, true);
                    },
                    "Merge in progress", "Merge in progress: finish it in a terminal first."},
        BlockedCase{"locked_index",
                    [](const fs::path& w) { std::ofstream(w / ".git/index.lock") << ""; },
                    "Index locked",
                    "The index is locked: another git program is running, or one ended without "
                    "removing .git/index.lock."},
        BlockedCase{"detached_head",
                    [](const fs::path& w) {
                      // Leaves HEAD on the commit itself, with no branch that a commit or a pull
                      // could move.
                      run_git(w, {"checkout", "-q", "--detach"});
                    },
                    "Detached HEAD", "HEAD is detached: check out a branch in a terminal first."}),
    [](const testing::TestParamInfo<BlockedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmoor::test
