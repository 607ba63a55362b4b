/*
 * Reads a git work tree through libgit2: the branch and changed files, the commits that changed
 * one file, and a file's bytes at a commit. Three free functions do the reading, and each opens
 * the repository anew, so no libgit2 object outlives a call or passes between threads.
 * Libgit2Reader wraps them for the UI: a read becomes a job in a mutex-guarded queue, one worker
 * thread runs the jobs in order, and the result is posted back through the Executor. The ids and
 * paths in a history are what reading an old version of the file takes.
 */
#include "platform/git_reader.h"

#include <git2.h>

#include <fmt/format.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>

namespace quillmoor {

namespace {

namespace fs = std::filesystem;

// The free function is a template argument, so the deleter has no state and an owner stays as
// small as a plain pointer.
template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* object) const { Free(object); }
};
// libgit2 hands objects out through raw out-parameters; each is wrapped right after the call
// succeeds, so every early return frees it. Locals are destroyed in reverse order, so declare the
// repository before the objects read from it, and trees before their diff.
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Freer<T, Free>>;

using Repository = Owned<git_repository, git_repository_free>;
using Reference = Owned<git_reference, git_reference_free>;
using StatusList = Owned<git_status_list, git_status_list_free>;
using Commit = Owned<git_commit, git_commit_free>;
using Tree = Owned<git_tree, git_tree_free>;
using TreeEntry = Owned<git_tree_entry, git_tree_entry_free>;
using Revwalk = Owned<git_revwalk, git_revwalk_free>;
using Diff = Owned<git_diff, git_diff_free>;
using Blob = Owned<git_blob, git_blob_free>;
using Object = Owned<git_object, git_object_free>;
using Signature = Owned<git_signature, git_signature_free>;

// libgit2 must be initialised before its other calls. The once-flag allows the free functions to
// be called from several threads; the library then stays initialised until the process ends.
void init_once() {
  static std::once_flag once;
  std::call_once(once, [] { git_libgit2_init(); });
}

// libgit2 keeps its last error per thread, so call this on the thread that failed and before
// another libgit2 call can replace the message.
std::string last_error_text() {
  const git_error* error = git_error_last();
  return error && error->message ? error->message : "unknown libgit2 error";
}

// With flags 0 and no ceiling, libgit2 also searches the parent folders, so `folder` may lie deep
// inside the work tree. A bare repository counts as none, because the callers need a work tree to
// resolve paths against.
Repository open_repository(const std::string& folder) {
  init_once();
  git_repository* raw = nullptr;
  if (git_repository_open_ext(&raw, folder.c_str(), 0, nullptr) != 0) return nullptr;
  Repository repo(raw);
  if (git_repository_is_bare(repo.get())) return nullptr;
  return repo;
}

std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The path of `path` inside the work tree `workdir` ("" for the root itself), with both
// resolved the same way; nothing when it lies outside.
std::optional<std::string> inside(const std::string& workdir, const std::string& path) {
  std::error_code error;
  // Weakly canonical paths resolve symbolic links in the part that exists and accept a missing
  // rest, so a file deleted from the disk can still be placed. For "/p/blog" and
  // "/p/blog/posts/a.md" the result is "posts/a.md".
  const fs::path root = fs::weakly_canonical(workdir, error);
  const fs::path target = fs::weakly_canonical(path, error);
  if (error) return std::nullopt;
  const fs::path relative = target.lexically_relative(root);
  const std::string text = relative.generic_string();
  if (text.empty() || text.starts_with("..")) return std::nullopt;
  return text == "." ? std::string() : text;
}

// Folds libgit2's index and work tree flags into one change per file. The order matters because
// flags combine: a file added to the index and edited afterwards has both a new and a modified
// flag, and counts as New.
GitChange change_of(unsigned int flags) {
  const bool deleted = flags & (GIT_STATUS_INDEX_DELETED | GIT_STATUS_WT_DELETED);
  const bool added = flags & (GIT_STATUS_INDEX_NEW | GIT_STATUS_WT_NEW);
  // Added to the index and gone from the disk since: nothing a commit would hold.
  if (deleted && added) return GitChange::None;
  if (deleted) return GitChange::Deleted;
  if (added) return GitChange::New;
  if (flags & (GIT_STATUS_INDEX_MODIFIED | GIT_STATUS_INDEX_RENAMED | GIT_STATUS_INDEX_TYPECHANGE |
               GIT_STATUS_WT_MODIFIED | GIT_STATUS_WT_RENAMED | GIT_STATUS_WT_TYPECHANGE))
    return GitChange::Changed;
  return GitChange::None;
}

// Several libgit2 states map to one operation, since a sequence or an interactive run is the same
// operation to the user. States not listed, the normal one included, give None.
GitOperation operation_of(int state) {
  switch (state) {
    case GIT_REPOSITORY_STATE_MERGE:
      return GitOperation::Merge;
    case GIT_REPOSITORY_STATE_REVERT:
    case GIT_REPOSITORY_STATE_REVERT_SEQUENCE:
      return GitOperation::Revert;
    case GIT_REPOSITORY_STATE_CHERRYPICK:
    case GIT_REPOSITORY_STATE_CHERRYPICK_SEQUENCE:
      return GitOperation::CherryPick;
    case GIT_REPOSITORY_STATE_BISECT:
      return GitOperation::Bisect;
    case GIT_REPOSITORY_STATE_REBASE:
    case GIT_REPOSITORY_STATE_REBASE_INTERACTIVE:
    case GIT_REPOSITORY_STATE_REBASE_MERGE:
      return GitOperation::Rebase;
    case GIT_REPOSITORY_STATE_APPLY_MAILBOX:
    case GIT_REPOSITORY_STATE_APPLY_MAILBOX_OR_REBASE:
      return GitOperation::ApplyMailbox;
    default:
      return GitOperation::None;
  }
}

// Fills in the branch part of `status` as far as it can be read. Whatever can't be found keeps its
// default, so a detached HEAD leaves the branch empty and a branch without upstream has no counts.
void read_branch(git_repository* repo, GitStatus& status) {
  status.detached = git_repository_head_detached(repo) == 1;
  git_reference* raw = nullptr;
  if (git_repository_head(&raw, repo) != 0) {
    // A branch without commits yet: HEAD still names it.
    git_reference* head = nullptr;
    if (git_reference_lookup(&head, repo, "HEAD") == 0) {
      const Reference owned(head);
      if (const char* target = git_reference_symbolic_target(head)) {
        const std::string_view name(target);
        // "refs/heads/" is 11 characters long, so "refs/heads/main" becomes "main".
        status.branch = name.starts_with("refs/heads/") ? name.substr(11) : name;
      }
    }
    return;
  }
  const Reference head(raw);
  if (status.detached || !git_reference_is_branch(head.get())) return;
  const char* name = nullptr;
  if (git_branch_name(&name, head.get()) == 0 && name) status.branch = name;

  git_reference* upstream_raw = nullptr;
  if (git_branch_upstream(&upstream_raw, head.get()) != 0) return;
  const Reference upstream(upstream_raw);
  const char* upstream_name = nullptr;
  if (git_branch_name(&upstream_name, upstream.get()) == 0 && upstream_name)
    status.upstream = upstream_name;
  // The counts compare the local branch with the upstream reference stored in this repository.
  // Nothing is fetched, so they are as fresh as the last fetch or push.
  const git_oid* local = git_reference_target(head.get());
  const git_oid* remote = git_reference_target(upstream.get());
  std::size_t ahead = 0;
  std::size_t behind = 0;
  if (local && remote && git_graph_ahead_behind(&ahead, &behind, repo, local, remote) == 0) {
    status.ahead = static_cast<int>(ahead);
    status.behind = static_cast<int>(behind);
  }
}

// Tells whether git knows who would be the author of a commit. The lookup fails when the name or
// email isn't configured; a value that is set but empty is refused here as well.
bool has_identity(git_repository* repo) {
  git_signature* raw = nullptr;
  if (git_signature_default(&raw, repo) != 0) return false;
  const Signature signature(raw);
  return signature->name && *signature->name && signature->email && *signature->email;
}

std::string commit_date(const git_signature* who) {
  // The offset is in minutes. Adding it before the UTC conversion gives the author's own wall
  // clock, whatever the time zone of this machine: time 0 with offset 120 becomes 7200 seconds,
  // shown as "1970-01-01 02:00".
  const std::time_t seconds = static_cast<std::time_t>(who->when.time) + who->when.offset * 60;
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
  return text;
}

// The id of the entry at `path` in the tree of `commit`; nothing when the tree has none.
std::optional<git_oid> entry_id(git_commit* commit, const std::string& path) {
  git_tree* raw_tree = nullptr;
  if (git_commit_tree(&raw_tree, commit) != 0) return std::nullopt;
  const Tree tree(raw_tree);
  git_tree_entry* raw_entry = nullptr;
  if (git_tree_entry_bypath(&raw_entry, tree.get(), path.c_str()) != 0) return std::nullopt;
  const TreeEntry entry(raw_entry);
  // The id belongs to the tree entry, so it is copied out before `entry` is freed on return.
  return *git_tree_entry_id(entry.get());
}

// The path `path` had in `parent`, when `commit` renamed it from there.
std::optional<std::string> renamed_from(git_repository* repo, git_commit* parent,
                                        git_commit* commit, const std::string& path) {
  git_tree* raw_old = nullptr;
  git_tree* raw_new = nullptr;
  if (git_commit_tree(&raw_old, parent) != 0) return std::nullopt;
  const Tree old_tree(raw_old);
  if (git_commit_tree(&raw_new, commit) != 0) return std::nullopt;
  const Tree new_tree(raw_new);
  git_diff* raw_diff = nullptr;
  if (git_diff_tree_to_tree(&raw_diff, repo, old_tree.get(), new_tree.get(), nullptr) != 0)
    return std::nullopt;
  const Diff diff(raw_diff);
  git_diff_find_options find = GIT_DIFF_FIND_OPTIONS_INIT;
  find.flags = GIT_DIFF_FIND_RENAMES;
  // A plain tree diff reports a move as one deletion and one addition. This step pairs those with
  // similar content into a single renamed delta, which the loop below looks for.
  if (git_diff_find_similar(diff.get(), &find) != 0) return std::nullopt;
  // Holds the first deleted file whose name fits, as a fallback. The loop goes on after finding
  // it, because a rename detected by content takes precedence wherever it stands in the diff.
  std::optional<std::string> same_name;
  const std::string name = fs::path(path).filename().string();
  for (std::size_t i = 0; i < git_diff_num_deltas(diff.get()); ++i) {
    const git_diff_delta* delta = git_diff_get_delta(diff.get(), i);
    if (delta->status == GIT_DELTA_RENAMED && path == delta->new_file.path)
      return std::string(delta->old_file.path);
    // Too small a file for similarity to tell, or changed too much: a publish keeps the
    // file's name, or puts a date before it.
    if (delta->status == GIT_DELTA_DELETED && !same_name) {
      const std::string old_name = fs::path(delta->old_file.path).filename().string();
      // "2024-05-01-hello.md" ends with "-hello.md", so it matches a deleted "hello.md".
      if (old_name == name || name.ends_with("-" + old_name)) same_name = delta->old_file.path;
    }
  }
  return same_name;
}

// Where the file at `path`, which HEAD lacks, was before it moved in the work tree: a file
// of the same name that HEAD holds and the work tree lost (a publish not yet committed).
std::optional<std::string> moved_from_in_work_tree(git_repository* repo, git_commit* head,
                                                   const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  // The name becomes part of a pathspec pattern below, where these characters would act as
  // wildcards and match other files.
  if (name.find_first_of("*?[\\") != std::string::npos) return std::nullopt;
  git_status_options options = GIT_STATUS_OPTIONS_INIT;
  options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
  options.flags = GIT_STATUS_OPT_EXCLUDE_SUBMODULES;
  const std::string pattern = "*/" + name;
  char* patterns[] = {const_cast<char*>(pattern.c_str()), const_cast<char*>(name.c_str())};
  options.pathspec = {patterns, 2};
  git_status_list* raw = nullptr;
  if (git_status_list_new(&raw, repo, &options) != 0) return std::nullopt;
  const StatusList list(raw);
  for (std::size_t i = 0; i < git_status_list_entrycount(list.get()); ++i) {
    const git_status_entry* entry = git_status_byindex(list.get(), i);
    // A deletion already staged appears between HEAD and the index, one merely made on disk
    // between the index and the work tree, so either side may be missing.
    const git_diff_delta* delta =
        entry->head_to_index ? entry->head_to_index : entry->index_to_workdir;
    if (!delta || !(entry->status & (GIT_STATUS_INDEX_DELETED | GIT_STATUS_WT_DELETED))) continue;
    const std::string old_path = delta->old_file.path;
    // The name is compared again exactly, and the file must be in HEAD: one that was staged as new
    // and then deleted has no history to follow.
    if (fs::path(old_path).filename() == name && entry_id(head, old_path)) return old_path;
  }
  return std::nullopt;
}

}  // namespace

// Gives nothing when the folder is in no work tree. The status covers only changes below
// `project_folder` when that is a subfolder of the repository, while branch and operation describe
// the whole repository.
std::optional<GitStatus> git_status_of(const std::string& project_folder) {
  const Repository repo = open_repository(project_folder);
  if (!repo) return std::nullopt;
  GitStatus status;
  status.workdir = without_trailing_slash(git_repository_workdir(repo.get()));
  status.git_dir = without_trailing_slash(git_repository_path(repo.get()));
  const std::optional<std::string> prefix = inside(status.workdir, project_folder);
  status.operation = operation_of(git_repository_state(repo.get()));
  std::error_code error;
  // Git holds this file while it writes the index, so its presence means that another git command
  // is running or was cut short.
  status.index_locked = fs::exists(fs::path(git_repository_path(repo.get())) / "index.lock", error);
  read_branch(repo.get(), status);
  status.has_identity = has_identity(repo.get());

  git_status_options options = GIT_STATUS_OPTIONS_INIT;
  options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
  // Untracked folders are expanded, so each new file gets its own entry instead of one for its
  // folder. Pattern matching is off because the prefix is a real folder name, in which a character
  // such as "[" must be taken literally.
  options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS |
                  GIT_STATUS_OPT_EXCLUDE_SUBMODULES | GIT_STATUS_OPT_DISABLE_PATHSPEC_MATCH;
  std::string prefix_text = prefix.value_or("");
  char* patterns[] = {prefix_text.data()};
  if (!prefix_text.empty()) options.pathspec = {patterns, 1};
  git_status_list* raw = nullptr;
  if (git_status_list_new(&raw, repo.get(), &options) != 0) return status;
  const StatusList list(raw);
  const std::string base = without_trailing_slash(project_folder);
  for (std::size_t i = 0; i < git_status_list_entrycount(list.get()); ++i) {
    const git_status_entry* entry = git_status_byindex(list.get(), i);
    const GitChange change = change_of(entry->status);
    if (change == GitChange::None) continue;
    // The work tree side comes first because it has the file's latest path; a change that is fully
    // staged has only the other side.
    const git_diff_delta* delta =
        entry->index_to_workdir ? entry->index_to_workdir : entry->head_to_index;
    if (!delta) continue;
    std::string_view path = delta->new_file.path ? delta->new_file.path : delta->old_file.path;
    if (!prefix_text.empty()) {
      // The slash is required so that the prefix "blog" doesn't take in "blog-old/a.md".
      if (!path.starts_with(prefix_text) || path.size() <= prefix_text.size() ||
          path[prefix_text.size()] != '/')
        continue;
      path.remove_prefix(prefix_text.size() + 1);
    }
    // Keys start with the folder as the caller wrote it, not as resolved, so they match the
    // caller's own paths. With folder "/p/blog" in work tree "/p", the entry "blog/posts/a.md"
    // loses its first 5 characters and becomes "/p/blog/posts/a.md".
    status.changes.emplace(base + "/" + std::string(path), change);
  }
  return status;
}

// Walks back from HEAD and lists the commits that changed the file, newest first, following it
// through renames. `path` is the file's name at the commit being looked at and changes as the walk
// passes a move. `limit` counts listed commits, not visited ones.
Result<std::vector<GitCommit>> git_history_of(const std::string& file, std::size_t limit) {
  const Repository repo = open_repository(fs::path(file).parent_path().string());
  if (!repo) return fail("the post is not in a git work tree");
  const std::string workdir = without_trailing_slash(git_repository_workdir(repo.get()));
  std::optional<std::string> path = inside(workdir, file);
  if (!path || path->empty()) return fail("the post is not in the git work tree");

  git_revwalk* raw_walk = nullptr;
  if (git_revwalk_new(&raw_walk, repo.get()) != 0) return fail(last_error_text());
  const Revwalk walk(raw_walk);
  // Setting the order resets the walk, so it comes first. Commits made within one second
  // keep their order only by the graph.
  git_revwalk_sorting(walk.get(), GIT_SORT_TOPOLOGICAL | GIT_SORT_TIME);
  // Without a first commit there is no HEAD to start from; that is an empty history, not an error.
  if (git_revwalk_push_head(walk.get()) != 0) return std::vector<GitCommit>{};
  // Only first parents are followed, so work merged from a side branch shows up as the merge
  // commit that brought it in.
  git_revwalk_simplify_first_parent(walk.get());

  std::vector<GitCommit> commits;
  bool first = true;
  git_oid id;
  while (commits.size() < limit && git_revwalk_next(&id, walk.get()) == 0) {
    git_commit* raw_commit = nullptr;
    if (git_commit_lookup(&raw_commit, repo.get(), &id) != 0) break;
    const Commit commit(raw_commit);
    std::optional<git_oid> entry = entry_id(commit.get(), *path);
    if (!entry && first) {
      // The file moved in the work tree since the last commit.
      if (auto old_path = moved_from_in_work_tree(repo.get(), commit.get(), *path)) {
        path = std::move(old_path);
        entry = entry_id(commit.get(), *path);
      }
    }
    first = false;
    // The file isn't in this commit under the name followed so far, so the trail ends here.
    if (!entry) break;
    Commit parent;
    git_commit* raw_parent = nullptr;
    // A root commit, or one whose parent can't be loaded, leaves `parent` empty; the file then
    // counts as created here and the walk ends after listing it.
    if (git_commit_parentcount(commit.get()) > 0 &&
        git_commit_parent(&raw_parent, commit.get(), 0) == 0)
      parent.reset(raw_parent);
    const std::optional<git_oid> before = parent ? entry_id(parent.get(), *path) : std::nullopt;
    // Equal ids mean equal content, so this commit left the file alone. A change of the file mode
    // by itself isn't listed.
    if (before && git_oid_equal(&*before, &*entry)) continue;

    const git_signature* author = git_commit_author(commit.get());
    const char* summary = git_commit_summary(commit.get());
    // The path is stored per commit because it may differ between them, and git_file_at needs the
    // name the file had then. The id text sits in a buffer that libgit2 reuses, so it is copied
    // here.
    commits.push_back(GitCommit{.id = git_oid_tostr_s(&id),
                                .date = commit_date(author),
                                .author = author->name ? author->name : "",
                                .subject = summary ? summary : "",
                                .path = *path});
    if (before) continue;
    // The file came into being here, unless the commit moved it from elsewhere.
    if (!parent) break;
    auto old_path = renamed_from(repo.get(), parent.get(), commit.get(), *path);
    if (!old_path) break;
    // Older commits know the file by this name. If C2 moved drafts/hello.md to posts/hello.md, C2
    // is listed with the new path and the commits before it with the old one.
    path = std::move(old_path);
  }
  return commits;
}

// `commit` must be a full hexadecimal id, and `path` is relative to the root of the work tree, as
// both are in a GitCommit.
Result<std::string> git_file_at(const std::string& workdir, const std::string& commit,
                                const std::string& path) {
  const Repository repo = open_repository(workdir);
  if (!repo) return fail("the folder is not in a git work tree");
  git_oid id;
  if (git_oid_fromstr(&id, commit.c_str()) != 0) return fail("no such commit");
  git_commit* raw_commit = nullptr;
  if (git_commit_lookup(&raw_commit, repo.get(), &id) != 0) return fail("no such commit");
  const Commit owned_commit(raw_commit);
  git_tree* raw_tree = nullptr;
  if (git_commit_tree(&raw_tree, owned_commit.get()) != 0) return fail(last_error_text());
  const Tree tree(raw_tree);
  git_tree_entry* raw_entry = nullptr;
  if (git_tree_entry_bypath(&raw_entry, tree.get(), path.c_str()) != 0)
    return fail("the commit does not hold the file");
  const TreeEntry entry(raw_entry);
  git_blob* raw_blob = nullptr;
  // An entry can also be a folder; its id then names no blob, the lookup fails, and it is reported
  // like a missing file.
  if (git_blob_lookup(&raw_blob, repo.get(), git_tree_entry_id(entry.get())) != 0)
    return fail("the commit does not hold the file");
  const Blob blob(raw_blob);
  // The bytes as committed: no filter is applied on the way out either.
  return std::string(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                     static_cast<std::size_t>(git_blob_rawsize(blob.get())));
}

// The worker starts at once and uses the mutex, the condition variable and the queue, so those
// members have to be constructed before the thread.
Libgit2Reader::Libgit2Reader(Executor& ui) : m_ui(ui), m_thread([this] { run(); }) {}

// Queued jobs are dropped, but a job already running is finished first, so this can block for the
// length of one read. A result that was already posted holds no pointer to the reader and may
// still be delivered later unless it was cancelled.
Libgit2Reader::~Libgit2Reader() {
  {
    const std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_jobs.clear();
  }
  m_wake.notify_all();
  m_thread.join();
}

void Libgit2Reader::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_mutex);
      // The condition is checked under the lock, so a job or a stop signalled before the wait
      // began isn't missed, and a spurious wake-up goes back to waiting.
      m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
      if (m_stopping) return;
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    // Runs with the mutex released, so the UI thread can queue more reads while a slow one is in
    // progress.
    job();
  }
}

// Puts `work` in line for the worker and delivers its result to `done` on the UI thread. The flag
// is shared by the job, the posted function and the returned Cancel, so it stays valid whichever
// of them goes last.
template <class T>
Cancel Libgit2Reader::queue(std::function<T()> work, Done<T> done) {
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  {
    const std::lock_guard lock(m_mutex);
    m_jobs.push_back([this, work = std::move(work), done = std::move(done), cancelled]() mutable {
      // A read cancelled while still waiting is skipped entirely; one already running can't be
      // interrupted, and its result is dropped later.
      if (*cancelled) return;
      // std::function requires a closure that can be copied, so the result is held through a
      // shared pointer and copies of the closure share it.
      auto result = std::make_shared<T>(work());
      m_ui.post([done = std::move(done), cancelled, result] {
        // Checked again on the UI thread: once Cancel has been called there, `done` can't run,
        // even if the result was already posted.
        if (!*cancelled) done(std::move(*result));
      });
    });
  }
  m_wake.notify_one();
  return [cancelled] { *cancelled = true; };
}

// The folder is moved into the job, so the worker reads its own copy and the caller's string may
// go away at once. The other two reads do the same with their arguments.
Cancel Libgit2Reader::read_status(std::string project_folder, Done<std::optional<GitStatus>> done) {
  return queue<std::optional<GitStatus>>(
      [folder = std::move(project_folder)] { return git_status_of(folder); }, std::move(done));
}

Cancel Libgit2Reader::read_history(std::string file, std::size_t limit,
                                   Done<Result<std::vector<GitCommit>>> done) {
  return queue<Result<std::vector<GitCommit>>>(
      [file = std::move(file), limit] { return git_history_of(file, limit); }, std::move(done));
}

Cancel Libgit2Reader::read_file_at(std::string workdir, std::string commit, std::string path,
                                   Done<Result<std::string>> done) {
  return queue<Result<std::string>>(
      [workdir = std::move(workdir), commit = std::move(commit), path = std::move(path)] {
        return git_file_at(workdir, commit, path);
      },
      std::move(done));
}

}  // namespace quillmoor
