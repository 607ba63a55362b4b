#include "platform/process_site_script.h"

#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <glib-unix.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <expected>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/glib_ptr.h"
#include "platform/guarded_call.h"
#include "state/text/text.h"

namespace quillmoor {

// One run, shared by the callbacks of its pending operations; the last one frees it.
struct detail::SiteScriptRun {
  SiteScriptRunner::Done done;
  GMainContext* context = g_main_context_ref_thread_default();
  pid_t group = 0;  // the command's pid, and so its process group's id; 0 before it started
  GObjectPtr<GInputStream> output;
  std::chrono::milliseconds kill_grace{0};
  GObjectPtr<GCancellable> reading = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  GSource* timer = nullptr;
  SiteScriptOutcome outcome;
  bool exited = false;
  bool read_all = false;
  bool stopping = false;  // its group has had SIGTERM
  // For the log: the command as run, and when it started.
  std::string described;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

  ~SiteScriptRun() {
    stop_timer();
    g_main_context_unref(context);
  }

  // When the command has exited and its output is closed. Only until then is its group
  // signalled, since the group's id may be taken again once all of it is gone.
  bool ended() const { return exited && read_all; }

  void stop_timer() {
    if (!timer) return;
    g_source_destroy(timer);
    g_source_unref(std::exchange(timer, nullptr));
  }
};

namespace {

using Run = detail::SiteScriptRun;

// How much of the output is kept: far more than the lines a report shows.
constexpr std::size_t kKeptOutput = 16 * 1024;
constexpr gsize kReadChunk = 4096;
// How long quitting waits for the groups it sent SIGTERM before it kills them.
constexpr std::chrono::milliseconds kQuitGrace{250};

// Runs in the child between fork and exec, where only async-signal-safe calls are allowed.
void lead_own_group(gpointer /*unused*/) {
  // A session of its own, which is also a group of its own: the command has no controlling
  // terminal, so nothing it starts (ssh, a credential prompt) can wait for one.
  ::setsid();
}

// Sends `signal` to every process of `group`.
void signal_group(pid_t group, int signal) {
  // kill(0) would reach our own group.
  if (group <= 0) return;
  ::kill(-group, signal);
  // A stopped process would hold SIGTERM until it runs again.
  if (signal == SIGTERM) ::kill(-group, SIGCONT);
}

bool group_left(pid_t group) {
  return ::kill(-group, 0) == 0 || errno != ESRCH;
}

using RunPtr = std::shared_ptr<Run>;

gpointer hold(const RunPtr& run) {
  return new RunPtr(run);
}
RunPtr take(gpointer data) {
  std::unique_ptr<RunPtr> holder(static_cast<RunPtr*>(data));
  return std::move(*holder);
}
void release(gpointer data) {
  delete static_cast<RunPtr*>(data);
}

// "exit status 0", "signal 15", each with "after its time limit" when that ended it.
std::string outcome_for_log(const SiteScriptOutcome& outcome) {
  std::string text = outcome.exit_code ? fmt::format("exit status {}", *outcome.exit_code)
                     : outcome.signal  ? fmt::format("signal {}", *outcome.signal)
                                       : std::string("no exit status");
  if (outcome.timed_out) text += ", after its time limit";
  return text;
}

void finish_if_done(const RunPtr& run) {
  if (!run->ended()) return;
  run->stop_timer();
  if (run->group)
    spdlog::debug("{} ended with {} in {} ms", run->described, outcome_for_log(run->outcome),
                  std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - run->started)
                      .count());
  if (auto done = std::exchange(run->done, {}))
    guarded_call("The site script's report", [&] { done(std::move(run->outcome)); });
}

// Calls `fire(run)` once after `delay` on the run's context, replacing any earlier timer.
void start_timer(const RunPtr& run, std::chrono::milliseconds delay, GSourceFunc fire) {
  run->stop_timer();
  run->timer = g_timeout_source_new(static_cast<guint>(delay.count()));
  g_source_set_callback(run->timer, fire, hold(run), release);
  g_source_attach(run->timer, run->context);
}

gboolean kill_late(gpointer data) {
  const RunPtr run = *static_cast<RunPtr*>(data);
  if (run->ended()) return G_SOURCE_REMOVE;
  signal_group(run->group, SIGKILL);
  // Whatever still holds the output now has left the group; the report does not wait for it.
  g_cancellable_cancel(run->reading.get());
  return G_SOURCE_REMOVE;
}

// Ends the run's group: SIGTERM now, SIGKILL after the grace if anything of it is left.
void stop(const RunPtr& run) {
  if (!run->group || run->ended() || run->stopping) return;
  run->stopping = true;
  signal_group(run->group, SIGTERM);
  start_timer(run, run->kill_grace, kill_late);
}

gboolean stop_late(gpointer data) {
  const RunPtr run = *static_cast<RunPtr*>(data);
  if (run->ended()) return G_SOURCE_REMOVE;
  run->outcome.timed_out = true;
  stop(run);
  return G_SOURCE_REMOVE;
}

void read_more(const RunPtr& run);

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
  const RunPtr run = take(data);
  GError* raw_error = nullptr;
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &raw_error);
  GErrorPtr error(raw_error);
  const gsize size = bytes ? g_bytes_get_size(bytes) : 0;
  if (size == 0) {
    if (bytes) g_bytes_unref(bytes);
    run->read_all = true;
    finish_if_done(run);
    return;
  }
  std::string& output = run->outcome.output;
  output.append(static_cast<const char*>(g_bytes_get_data(bytes, nullptr)), size);
  g_bytes_unref(bytes);
  if (output.size() > kKeptOutput) output.erase(0, output.size() - kKeptOutput);
  read_more(run);
}

void read_more(const RunPtr& run) {
  g_input_stream_read_bytes_async(run->output.get(), kReadChunk, G_PRIORITY_DEFAULT,
                                  run->reading.get(), on_read, hold(run));
}

void on_exit(GPid /*pid*/, gint status, gpointer data) {
  const RunPtr run = *static_cast<RunPtr*>(data);
  run->exited = true;
  if (WIFEXITED(status))
    run->outcome.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    run->outcome.signal = WTERMSIG(status);
  finish_if_done(run);
}

struct Started {
  pid_t pid;
  GObjectPtr<GInputStream> output;  // its standard output and error
};

// Starts `argv` in `folder` as the leader of a new process group, with its standard input
// on /dev/null and its standard output and error on one pipe. The pid comes from the spawn
// itself: a command that ends at once may be reaped before anyone could ask for it later.
std::expected<Started, std::string> start_in_own_group(const std::string& folder,
                                                       const gchar* const* argv,
                                                       const gchar* const* envp) {
  gint pipe[2];
  GError* raw_error = nullptr;
  if (!g_unix_open_pipe(pipe, FD_CLOEXEC, &raw_error)) {
    GErrorPtr error(raw_error);
    return std::unexpected(error->message);
  }
  GPid pid = 0;
  const bool spawned = g_spawn_async_with_pipes_and_fds(
      folder.c_str(), argv, envp, G_SPAWN_DO_NOT_REAP_CHILD, lead_own_group, nullptr, -1, pipe[1],
      pipe[1], nullptr, nullptr, 0, &pid, nullptr, nullptr, nullptr, &raw_error);
  GErrorPtr error(raw_error);
  ::close(pipe[1]);
  if (!spawned) {
    ::close(pipe[0]);
    return std::unexpected(error ? error->message : "unknown error");
  }
  return Started{pid, GObjectPtr<GInputStream>::adopt(g_unix_input_stream_new(pipe[0], TRUE))};
}

gboolean report_start_error(gpointer data) {
  const RunPtr& run = *static_cast<RunPtr*>(data);
  run->exited = run->read_all = true;
  finish_if_done(run);
  return G_SOURCE_REMOVE;
}

}  // namespace

std::optional<std::string> ProcessSiteScript::program_path(
    const std::string& word, const std::string& project_folder) const {
  const std::string& name = word == kNodeProgram ? m_node : word;
  if (name.starts_with('/')) return name;
  if (word != kNodeProgram && name.find('/') != std::string::npos)
    return find_program(name, "", project_folder);
  // A bare name is looked up here, never by the launcher: its PATH search would take
  // relative entries from the project folder it starts in.
  std::error_code cwd_error;
  const auto here = std::filesystem::current_path(cwd_error);
  return find_program(name, m_environment.get("PATH").value_or("/usr/bin:/bin"), here.string());
}

Cancel ProcessSiteScript::start(const std::string& project_folder, SiteCommand command, Done done) {
  auto run = std::make_shared<Run>();
  run->done = std::move(done);
  run->outcome.time_limit = m_time_limit;
  run->kill_grace = m_kill_grace;

  const std::vector<std::string> environment = site_script_environment(m_environment);
  std::vector<const gchar*> envp;
  for (const std::string& entry : environment) envp.push_back(entry.c_str());
  envp.push_back(nullptr);
  const std::optional<std::string> program =
      command.empty() ? std::nullopt : program_path(command.front(), project_folder);
  if (!program) {
    run->outcome.start_error =
        command.empty() ? "no program given" : fmt::format("{} was not found", command.front());
  } else {
    command.front() = *program;
    std::vector<const gchar*> argv;
    for (const std::string& word : command) argv.push_back(word.c_str());
    argv.push_back(nullptr);

    std::vector<std::string> words;
    for (const std::string& word : command) words.push_back(log_text(word));
    run->described = fmt::format("{}", fmt::join(words, " "));
    auto started = start_in_own_group(project_folder, argv.data(), envp.data());
    if (started) {
      run->group = started->pid;
      run->output = std::move(started->output);
      spdlog::debug("Running {} in {} (process {})", run->described, log_text(project_folder),
                    run->group);
    } else {
      run->outcome.start_error = std::move(started.error());
    }
  }
  if (!run->group)
    spdlog::debug("Could not run {}: {}",
                  command.empty() ? std::string("a command") : log_text(command.front()),
                  log_text(run->outcome.start_error));

  if (!run->group) {
    // Reported from the loop like every other outcome, never inside this call.
    GSource* idle = g_idle_source_new();
    g_source_set_callback(idle, report_start_error, hold(run), release);
    g_source_attach(idle, run->context);
    g_source_unref(idle);
  } else {
    GSource* exit_watch = g_child_watch_source_new(run->group);
    g_source_set_callback(exit_watch, G_SOURCE_FUNC(on_exit), hold(run), release);
    g_source_attach(exit_watch, run->context);
    g_source_unref(exit_watch);
    read_more(run);
    start_timer(run, m_time_limit, stop_late);
    std::erase_if(m_runs, [](const std::weak_ptr<Run>& r) { return r.expired(); });
    m_runs.push_back(run);
  }
  return [weak = std::weak_ptr<Run>(run)] {
    if (auto run = weak.lock()) {
      run->done = {};
      stop(run);
    }
  };
}

// Quitting gives the groups still going SIGTERM and a short wait, so that a command can
// clean up, then kills what is left at once: the app must not stay on screen for a script.
ProcessSiteScript::~ProcessSiteScript() {
  std::vector<pid_t> groups;
  for (const std::weak_ptr<Run>& weak : m_runs) {
    const RunPtr run = weak.lock();
    if (!run || run->ended()) continue;
    run->done = {};
    run->stopping = true;  // a late Cancel has nothing left to do
    run->stop_timer();
    g_cancellable_cancel(run->reading.get());
    signal_group(run->group, SIGTERM);
    groups.push_back(run->group);
  }
  const auto deadline = std::chrono::steady_clock::now() + kQuitGrace;
  while (std::ranges::any_of(groups, group_left) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (const pid_t group : groups)
    if (group_left(group)) signal_group(group, SIGKILL);
}

}  // namespace quillmoor
