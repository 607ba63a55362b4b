/*
 * Reads the project's git status into `state.git`, runs commits, pushes and pulls, and draws the
 * bar and the dialog that start them. `GitSync` allows one status read and one run of commands at
 * a time, held as `m_reading` and `m_run`. A run ends in `end_run`, which asks for a new status;
 * `read_done` takes that in and may in turn commit posts published meanwhile. `use_git_sync` ties
 * those reads to changes of the lists and of the repository's own folder.
 */
#include "screens/git_sync.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

#include "screens/notice.h"
#include "screens/project_actions.h"
#include "state/disk/files.h"
#include "state/text/text.h"
#include "state/user/after_publish.h"

namespace quillmoor {

// Nothing means git may run. An answer of no and an answer not yet given both refuse, with
// different texts. The configuration is peeked, so a view that calls this must subscribe by other
// means.
std::optional<std::string> git_run_refusal(const AppState& state) {
  const CommandTrust trust =
      git_trust(state.services->trust, state.posts.peek().config, project_folder(state));
  if (trust.trusted()) return std::nullopt;
  if (trust.answer == false)
    return std::string(
        "Not trusted: git runs this repository's hooks. Choose Trust… to answer again.");
  return std::string(
      "Waiting for trust: git runs this repository's hooks. Choose Trust… to answer.");
}

namespace {

// How a step that did not succeed ended, after `what`.
std::string failure_text(std::string_view what, const SiteScriptOutcome& outcome) {
  // Tried in this order because git's output explains a failure only if git started and was not
  // stopped for time.
  if (!outcome.start_error.empty()) return fmt::format("{}: {}", what, outcome.start_error);
  if (outcome.timed_out)
    return fmt::format(
        "{}: git was stopped after {} s.", what,
        std::chrono::duration_cast<std::chrono::seconds>(outcome.time_limit).count());
  return git_failure_text(what, outcome.output);
}

std::string plural(int n, const char* one, const char* many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

// The posts among `paths`: a post's file and its teasers' file, and the same file name in
// two folders (a publish moves it), count once; other files (the project file, images) not
// at all.
std::size_t post_count(const std::vector<std::string>& paths) {
  // For example `en/hello.md`, `en/hello.social.json` and `old/hello.markdown` all reduce to
  // `hello` and count as one post.
  std::set<std::string> names;
  for (const std::string& path : paths) {
    std::string name(path_file_name(path));
    if (name.ends_with(".social.json")) {
      // ".social.json" has 12 characters: `hello.social.json` is cut from 17 to 5.
      name.resize(name.size() - 12);
    } else {
      const auto extension = file_extension(name);
      if (!extension || (*extension != "md" && *extension != "markdown")) continue;
      name.resize(name.size() - extension->size() - 1);
    }
    names.insert(std::move(name));
  }
  return names.size();
}

}  // namespace

// Both callbacks capture `this`, so neither may arrive after the object is gone.
GitSync::~GitSync() {
  if (m_reading) m_reading();
  if (m_run) m_run();
}

void GitSync::refresh() {
  GitReader* reader = m_state.services->git;
  if (!reader) return;
  // A request during a read only sets a flag, since that read may have passed the change already.
  // However many requests arrive, `read_done` starts a single further read for them.
  if (m_reading) {
    m_read_again = true;
    return;
  }
  m_reading = reader->read_status(project_folder(m_state), [this](std::optional<GitStatus> status) {
    read_done(std::move(status));
  });
}

void GitSync::read_done(std::optional<GitStatus> status) {
  // Cleared before anything else, so that a `refresh` called further down starts a read and does
  // not take this finished one for running.
  m_reading = {};
  if (status) forget_committed(*status);
  m_state.git.set(status);
  // Taken out before the call, so it runs once. In a pull it may start the merge;
  // `commit_published` then finds `m_run` set and leaves new posts for the read after the merge.
  if (auto after = std::exchange(m_after_read, {})) after(status);
  // With another read due this status may be outdated, so the automatic commit waits for the newer
  // one.
  if (std::exchange(m_read_again, false)) return refresh();
  commit_published();
}

void GitSync::forget_committed(const GitStatus& status) {
  // Publishes already looked at whose files are all committed now (from a terminal, say)
  // no longer name the next commit.
  const std::vector<PublishedPost>& published = m_state.published.peek();
  // The first `m_published_handled` entries are those already looked at, and the order is kept so
  // that this stays true. With three entries, two of them looked at and the first fully committed,
  // two remain and the count becomes 1. Entries not looked at stay even without changes, for
  // `commit_published` to judge.
  std::vector<PublishedPost> kept;
  std::size_t handled = 0;
  for (std::size_t i = 0; i < published.size(); ++i) {
    const bool looked_at = i < m_published_handled;
    const bool pending = std::ranges::any_of(published[i].paths, [&](const std::string& path) {
      return status.change_of(path) != GitChange::None;
    });
    if (looked_at && !pending) continue;
    kept.push_back(published[i]);
    if (looked_at) ++handled;
  }
  // Setting an unchanged list could wake the effect that refreshes on `published`, and each read
  // would then ask for the next.
  if (kept.size() == published.size()) return;
  m_published_handled = handled;
  m_state.published.set(std::move(kept));
}

void GitSync::commit_published() {
  const std::vector<PublishedPost>& published = m_state.published.peek();
  // A list shorter than the count was replaced elsewhere, so its entries are all new.
  if (published.size() < m_published_handled) m_published_handled = 0;
  // During a run the count stays put, so the read that follows the run picks these posts up.
  if (published.size() == m_published_handled || m_run) return;
  const std::optional<GitStatus>& status = m_state.git.peek();
  const std::string folder = project_folder(m_state);
  const AfterPublish choice = load_after_publish(m_state.services->folders, folder);
  // Counted as looked at before the checks below: a post refused now is not committed unasked
  // later, when trust or the choice changes. It stays in `published`, where the dialog finds its
  // title for the proposed message.
  const std::size_t first = std::exchange(m_published_handled, published.size());
  // An unknown identity stops the automatic commit, as only the dialog can ask for one.
  if (choice == AfterPublish::Nothing || !status || git_blocked_reason(*status) ||
      git_run_refusal(m_state) || !knows_identity(*status, m_state.services->environment))
    return;
  std::vector<std::string> paths;
  std::vector<std::string> titles;
  for (std::size_t i = first; i < published.size(); ++i) {
    titles.push_back(published[i].title);
    for (const std::string& path : published[i].paths)
      if (status->change_of(path) != GitChange::None) paths.push_back(path);
  }
  if (paths.empty()) return;
  commit(std::move(paths), commit_message(titles, titles.size()),
         choice == AfterPublish::CommitAndPush);
}

// Runs the steps from `next` on, one after the other, each started by the callback of the one
// before. A single step goes from `next` 0 to 1, equal to the size, and then `finished(true)` is
// called. `m_run` is empty by then, so `finished` may start another run. After a failure `end_run`
// has already told the user, so `finished(false)` has nothing to report.
void GitSync::run_steps(std::vector<Step> steps, std::size_t next, Finished finished) {
  if (next == steps.size()) {
    m_run = {};
    return finished(true);
  }
  // Copied out beforehand: the steps move into the callback within the same call, whose arguments
  // are evaluated in no fixed order.
  SiteCommand command = steps[next].command;
  m_run = m_state.services->git_runner->start(
      project_folder(m_state), std::move(command),
      [this, steps = std::move(steps), next, finished](SiteScriptOutcome outcome) mutable {
        m_run = {};
        if (outcome.exit_code == 0) return run_steps(std::move(steps), next + 1, finished);
        end_run(failure_text(steps[next].failure, outcome));
        finished(false);
      });
}

// Emptying the running text is what marks the work as over; an empty `text` adds no notice. The
// status is read again after failures too, since earlier steps may have changed the repository.
void GitSync::end_run(std::string text) {
  m_running.set("");
  if (!text.empty()) show_notice(m_state, Notice{.text = std::move(text)});
  refresh();
}

void GitSync::commit(std::vector<std::string> paths, std::string message, bool push,
                     std::optional<GitIdentity> identity) {
  if (!m_state.services->git_runner || m_run || paths.empty()) return;
  if (auto refusal = git_run_refusal(m_state))
    return show_notice(m_state, Notice{.text = *refusal});
  std::vector<Step> steps;
  if (identity) {
    // In the repository's own configuration; a value that looks like an option stays a value.
    steps.push_back({{"git", "config", "--local", "--", "user.name", identity->name},
                     "Could not store the name"});
    steps.push_back({{"git", "config", "--local", "--", "user.email", identity->email},
                     "Could not store the e-mail"});
  }
  for (SiteCommand& command : commit_commands(paths, message))
    steps.push_back({std::move(command), "Commit failed"});
  m_running.set(push ? "Committing and pushing…" : "Committing…");
  show_notice(m_state, Notice{.text = m_running.peek(), .sticky = true});
  run_steps(std::move(steps), 0, [this, push](bool ok) {
    if (!ok) return;
    // Reached only when every commit step succeeded; after a failure the titles stay for the next
    // attempt.
    m_state.published.set({});
    m_published_handled = 0;
    if (!push) return end_run("Committed.");
    // A run of its own, so that its failure can say that the commit itself was made. By now the
    // published posts are already forgotten, which is right whether or not the push succeeds.
    run_steps({{{"git", "push"}, "Committed, but the push failed"}}, 0, [this](bool pushed) {
      if (pushed) end_run("Committed and pushed.");
    });
  });
}

// Only the first half of a pull: a fetch, then a status read, then `merge_after_fetch`. No command
// runs during that read and `m_run` is empty, but the running text still says "Pulling…", which
// marks the pull as unfinished.
void GitSync::pull() {
  const std::optional<GitStatus>& status = m_state.git.peek();
  if (!m_state.services->git_runner || m_run || !status) return;
  if (auto refusal = git_run_refusal(m_state))
    return show_notice(m_state, Notice{.text = *refusal});
  m_running.set("Pulling…");
  show_notice(m_state, Notice{.text = "Pulling…", .sticky = true});
  run_steps({{{"git", "fetch"}, "Pull failed"}}, 0, [this](bool ok) {
    if (!ok) return;
    // The counts after the fetch say whether a fast-forward can follow.
    m_after_read = [this](const std::optional<GitStatus>&) { merge_after_fetch(); };
    refresh();
  });
}

// Second half of a pull, decided by the counts. Ahead 2 and behind 0 is up to date; ahead 1 and
// behind 3 has diverged and is left to the user; ahead 0 and behind 3 merges and reports "Pulled 3
// commits from" the upstream.
void GitSync::merge_after_fetch() {
  const std::optional<GitStatus>& status = m_state.git.peek();
  if (!status) return end_run("");
  if (status->behind == 0) return end_run("Already up to date.");
  if (status->ahead > 0)
    return end_run(fmt::format("Cannot pull: {} and {} have diverged. Merge them in a terminal.",
                               status->branch, status->upstream));
  // Copied because `status` refers into shared state that another read may replace before the
  // merge ends.
  const int behind = status->behind;
  const std::string upstream = status->upstream;
  run_steps(
      {{{"git", "merge", "--ff-only", "@{upstream}"}, "Pull failed"}}, 0,
      [this, behind, upstream](bool ok) {
        if (!ok) return;
        // The lists follow the files the pull brought, read away from the UI thread.
        reload_lists_in_background(m_state);
        end_run(fmt::format("Pulled {} from {}.", plural(behind, "commit", "commits"), upstream));
      });
}

namespace {

// The watch on the repository's own folder, which a commit, a checkout or a fetch made
// elsewhere (in a terminal, say) changes without touching a post.
struct GitFolderWatch {
  // The folder being watched, empty when there is none.
  std::string folder;
  Cancel stop_watching;
  // Set while a burst is being waited out, and empty otherwise.
  Cancel stop_timer;

  GitFolderWatch() = default;
  GitFolderWatch(const GitFolderWatch&) = delete;
  GitFolderWatch& operator=(const GitFolderWatch&) = delete;
  ~GitFolderWatch() {
    if (stop_timer) stop_timer();
    if (stop_watching) stop_watching();
  }
};

// A burst of changes to the repository's files is read once, after it settles.
constexpr std::chrono::milliseconds kGitSettleTime{300};

}  // namespace

std::shared_ptr<GitSync> use_git_sync(Scope& cx, const AppState& state,
                                      const Cell<std::string>& running) {
  auto sync = cx.cell_from([&] { return std::make_shared<GitSync>(state, running); });
  // Without a reader there is no status to keep, so neither effect is set up.
  if (!state.services->git) return sync.peek();
  // Every change to the lists, whoever made it, may have changed the work tree.
  cx.effect([state, sync] {
    (void)state.posts.get();
    (void)state.published.get();
    // Also runs when the view first appears, which brings in the first status.
    sync.peek()->refresh();
  });
  // So may a change to the repository: its status is read again. Reading the status writes
  // nothing there, so the watch never sets itself off.
  auto watch = cx.cell_from([] { return std::make_shared<GitFolderWatch>(); });
  // Runs after each new status, but touches the watch only when the repository's folder differs.
  // When the status is gone the folder becomes empty and the old watch ends without a new one.
  cx.effect([&cx, state, sync = sync.peek(), watch] {
    const std::optional<GitStatus>& status = state.git.get();
    GitFolderWatch* w = watch.peek().get();
    std::string folder = status ? status->git_dir : std::string{};
    if (folder == w->folder) return;
    if (w->stop_watching) std::exchange(w->stop_watching, {})();
    w->folder = std::move(folder);
    if (w->folder.empty()) return;
    // The watch's end stops both callbacks, so they may reach it by pointer.
    w->stop_watching =
        state.services->folder_watcher.watch({w->folder}, [&cx, sync, w](const std::string&) {
          // The first change starts the timer and the rest of the burst is dropped, as a refresh
          // reads the whole status anyway.
          if (w->stop_timer) return;
          w->stop_timer = cx.host().start_timer(kGitSettleTime, [sync, w] {
            // Emptied before the refresh, so that a later change can start a new timer.
            w->stop_timer = {};
            sync->refresh();
          });
        });
  });
  return sync.peek();
}

Element git_marker(GitChange change) {
  switch (change) {
    case GitChange::New:
      return span(".git-marker.git-new", "new").attr("title", "New since the last commit");
    case GitChange::Changed:
      return span(".git-marker.git-changed", "changed")
          .attr("title", "Changed since the last commit");
    case GitChange::Deleted:
    case GitChange::None:
      break;
  }
  return nothing();
}

Element GitBar(Scope&, AppState state, std::shared_ptr<GitSync> sync, Cell<bool> show_commit,
               Cell<std::string> running, Cell<std::optional<SiteRequest>> trust_question) {
  const std::optional<GitStatus>& status = state.git.get();
  if (!status) return nothing();
  // Read so that the bar follows the user's answer once the question closes.
  const bool asking = trust_question.get().has_value();
  const bool busy = !running.get().empty();
  const std::optional<std::string> refusal = git_run_refusal(state);
  // What blocks the repository itself comes before missing trust, and the first reason found
  // disables both buttons and becomes their tooltip.
  std::optional<std::string> reason = git_blocked_reason(*status);
  if (!reason) reason = refusal;
  const std::optional<std::string> state_text = git_state_text(*status);

  std::vector<Element> parts;
  parts.push_back(span(".git-branch", status->branch.empty() ? "HEAD" : status->branch)
                      .attr("title", status->upstream.empty()
                                         ? "No upstream branch"
                                         : fmt::format("Upstream: {}", status->upstream)));
  if (status->ahead > 0)
    parts.push_back(span(".git-ahead", fmt::format("↑{}", status->ahead))
                        .attr("title", "Commits not yet pushed"));
  if (status->behind > 0)
    parts.push_back(span(".git-behind", fmt::format("↓{}", status->behind))
                        .attr("title", "Commits to pull, as of the last fetch"));
  if (state_text) parts.push_back(span(".git-state", *state_text));

  const bool nothing_changed = status->changes.empty();
  auto commit_button = button(".btn-small.btn-commit", "Commit…")
                           .disabled(busy || reason || nothing_changed)
                           .on_click([show_commit] { show_commit.set(true); });
  if (reason)
    commit_button = std::move(commit_button).attr("title", *reason);
  else if (nothing_changed)
    commit_button = std::move(commit_button).attr("title", "Nothing to commit");
  const bool no_upstream = status->upstream.empty();
  auto pull_button = button(".btn-small.btn-pull", "Pull")
                         .disabled(busy || reason || no_upstream)
                         .on_click([sync] { sync->pull(); });
  if (reason)
    pull_button = std::move(pull_button).attr("title", *reason);
  else if (no_upstream)
    pull_button = std::move(pull_button)
                      .attr("title", fmt::format("{} has no upstream branch",
                                                 status->branch.empty() ? "HEAD" : status->branch));
  parts.push_back(std::move(commit_button));
  parts.push_back(std::move(pull_button));
  // Tests `refusal` and not `reason`, so the question of trust can be answered even while the
  // repository is blocked for another cause.
  if (refusal) {
    const std::string folder = project_folder(state);
    const CommandTrust trust = git_trust(state.services->trust, state.posts.peek().config, folder);
    parts.push_back(button(".btn-small.btn-git-trust", "Trust…")
                        .disabled(asking)
                        .attr("title", *refusal)
                        .on_click([trust_question, folder, command = *trust.command] {
                          trust_question.set(SiteRequest{
                              .project_folder = folder, .command = command, .run_now = false});
                        }));
  }
  return div(".git-bar", std::move(parts));
}

namespace {

// Unlike `git_marker` this names deletions too, since a deleted file is still a row to commit.
const char* change_label(GitChange change) {
  switch (change) {
    case GitChange::New:
      return "new";
    case GitChange::Deleted:
      return "deleted";
    case GitChange::Changed:
    case GitChange::None:
      break;
  }
  return "changed";
}

// The path of `path` below the project folder, as the dialog lists it.
std::string shown_path(const std::string& folder, const std::string& path) {
  // The slash keeps a sibling folder out: `/work/blog-old/a.md` is not below `/work/blog`. For
  // `/work/blog/en/a.md` the 10 characters of the folder and the slash go, leaving `en/a.md`.
  if (path.starts_with(folder + "/")) return path.substr(folder.size() + 1);
  return path;
}

}  // namespace

Element CommitDialog(Scope& cx, AppState state, std::shared_ptr<GitSync> sync,
                     Cell<bool> show_commit) {
  // The files are those of the status when the dialog opened.
  auto files = cx.cell_from([&] {
    std::vector<std::pair<std::string, GitChange>> list;
    if (const auto& status = state.git.peek())
      for (const auto& [path, change] : status->changes) list.emplace_back(path, change);
    return list;
  });
  // Holds the exceptions, so every file starts out checked.
  auto unchecked = cx.cell(std::set<std::string>{});
  // Proposed once, when the dialog opens; later renders keep what the user typed. The count covers
  // all listed files, so unchecking some does not change the message.
  auto message = cx.cell_from([&] {
    std::vector<std::string> titles;
    for (const PublishedPost& post : state.published.peek()) titles.push_back(post.title);
    std::vector<std::string> paths;
    for (const auto& file : files.peek()) paths.push_back(file.first);
    return commit_message(titles, post_count(paths));
  });
  const bool ask_identity =
      !state.git.peek() || !knows_identity(*state.git.peek(), state.services->environment);
  auto name = cx.cell(std::string{});
  auto email = cx.cell(std::string{});
  auto error = cx.cell(std::string{});

  auto close = [show_commit] { show_commit.set(false); };
  cx.on_key("Escape", close);
  // Each failed check returns with its error set and the dialog still open, so the typed text is
  // kept. Only when all pass does the dialog close and hand the checked paths to
  // `GitSync::commit`, which checks trust itself.
  auto start = [=](bool push) {
    std::vector<std::string> paths;
    for (const auto& file : files.peek())
      if (!unchecked.peek().contains(file.first)) paths.push_back(file.first);
    const std::string text(trim_unicode_space(message.peek()));
    if (text.empty()) return error.set("Enter a commit message.");
    std::optional<GitIdentity> identity;
    if (ask_identity) {
      const std::string who(trim_unicode_space(name.peek()));
      const std::string mail(trim_unicode_space(email.peek()));
      if (who.empty() || mail.empty())
        return error.set("Enter a name and an e-mail for your commits.");
      identity = GitIdentity{who, mail};
    }
    show_commit.set(false);
    sync->commit(std::move(paths), text, push, std::move(identity));
  };

  const std::string folder = project_folder(state);
  std::vector<Element> rows;
  for (const auto& [path, change] : files.get()) {
    auto box = el("input").attr("type", "checkbox").on_click([unchecked, path = path] {
      // A toggle: `erase` returns 0 when the path was not in the set, and only then is it added.
      unchecked.update([&](std::set<std::string>& off) {
        if (!off.erase(path)) off.insert(path);
      });
    });
    if (!unchecked.get().contains(path)) box = std::move(box).attr("checked", "");
    rows.push_back(el("label.commit-file",
                      {std::move(box), span(".commit-file-path", shown_path(folder, path)),
                       span(".commit-file-change", change_label(change))})
                       .key(path));
  }
  // Comparing sizes is enough, because `unchecked` only ever holds listed paths and the list is
  // fixed. An empty list gives 0 on both sides and disables the buttons as well.
  const bool none_checked = unchecked.get().size() == files.get().size();

  std::vector<Element> body;
  body.push_back(div(".commit-files", std::move(rows)));
  body.push_back(
      div(".field", {el("label", "Message"),
                     el("textarea.commit-message")
                         .attr("rows", "3")
                         .value(message.get())
                         .on_input([message](const std::string& typed) { message.set(typed); })}));
  if (ask_identity) {
    body.push_back(p(".settings-hint",
                     "Git does not know who you are yet. This repository will "
                     "keep the name and e-mail you give here."));
    body.push_back(
        div(".field",
            {el("label", "Name"),
             el("input.commit-name").value(name.get()).on_input([name](const std::string& typed) {
               name.set(typed);
             })}));
    body.push_back(
        div(".field", {el("label", "E-mail"),
                       el("input.commit-email")
                           .attr("type", "email")
                           .value(email.get())
                           .on_input([email](const std::string& typed) { email.set(typed); })}));
  }
  if (!error.get().empty()) body.push_back(p(".settings-error", error.get()));

  // The backdrop is a sibling of the dialog, not its parent, so a click inside the dialog does not
  // bubble to its close handler.
  return fragment(
      {div(".modal-backdrop").on_click(close),
       div(".modal.commit-dialog",
           {div(".modal-header",
                {el("h2", "Commit"),
                 button(".btn-icon", "✕").attr("title", "Cancel").on_click(close)}),
            div(".modal-body", std::move(body)),
            div(".modal-footer", {button(".btn-small.btn-cancel", "Cancel").on_click(close),
                                  button(".btn-small.btn-commit-only", "Commit")
                                      .disabled(none_checked)
                                      .on_click([start] { start(false); }),
                                  button(".btn-primary.btn-commit-push", "Commit and push")
                                      .disabled(none_checked)
                                      .on_click([start] { start(true); })})})
           .attr("role", "dialog")
           .attr("aria-modal", "true")
           .attr("aria-label", "Commit")
           .attr("tabindex", "-1")
           .focus(1)});
}

}  // namespace quillmoor
