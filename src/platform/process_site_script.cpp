#include "platform/process_site_script.h"

#include <gio/gio.h>

#include <fmt/format.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "platform/glib_ptr.h"
#include "platform/guarded_call.h"

namespace quillmoor {

namespace {

// How long a stopped script has between SIGTERM and SIGKILL.
constexpr std::chrono::milliseconds kKillGrace{2000};
// How much of the output is kept: far more than the lines a report shows.
constexpr std::size_t kKeptOutput = 16 * 1024;
constexpr gsize kReadChunk = 4096;

// One run, shared by the callbacks of its pending operations; the last one frees it.
struct Run {
  SiteScriptRunner::Done done;
  GMainContext* context = g_main_context_ref_thread_default();
  GObjectPtr<GSubprocess> process;
  GObjectPtr<GCancellable> reading = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  GSource* timer = nullptr;
  SiteScriptOutcome outcome;
  bool exited = false;
  bool read_all = false;

  ~Run() {
    stop_timer();
    g_main_context_unref(context);
  }

  void stop_timer() {
    if (!timer) return;
    g_source_destroy(timer);
    g_source_unref(std::exchange(timer, nullptr));
  }
};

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

void finish_if_done(const RunPtr& run) {
  if (!run->exited || !run->read_all) return;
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
  const RunPtr& run = *static_cast<RunPtr*>(data);
  if (!run->exited) g_subprocess_force_exit(run->process.get());
  return G_SOURCE_REMOVE;
}

gboolean stop_late(gpointer data) {
  const RunPtr run = *static_cast<RunPtr*>(data);
  if (run->exited) return G_SOURCE_REMOVE;
  run->outcome.timed_out = true;
  g_subprocess_send_signal(run->process.get(), SIGTERM);
  start_timer(run, kKillGrace, kill_late);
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
  g_input_stream_read_bytes_async(g_subprocess_get_stdout_pipe(run->process.get()), kReadChunk,
                                  G_PRIORITY_DEFAULT, run->reading.get(), on_read, hold(run));
}

void on_exit(GObject* source, GAsyncResult* result, gpointer data) {
  const RunPtr run = take(data);
  GSubprocess* process = G_SUBPROCESS(source);
  (void)g_subprocess_wait_finish(process, result, nullptr);
  run->exited = true;
  run->stop_timer();
  if (g_subprocess_get_if_exited(process))
    run->outcome.exit_code = g_subprocess_get_exit_status(process);
  else if (g_subprocess_get_if_signaled(process))
    run->outcome.signal = g_subprocess_get_term_sig(process);
  // A stopped script may have left a child that holds the output open.
  if (run->outcome.timed_out) g_cancellable_cancel(run->reading.get());
  finish_if_done(run);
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

    auto launcher = GObjectPtr<GSubprocessLauncher>::adopt(
        g_subprocess_launcher_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                                G_SUBPROCESS_FLAGS_STDERR_MERGE)));
    g_subprocess_launcher_set_cwd(launcher.get(), project_folder.c_str());
    g_subprocess_launcher_set_environ(launcher.get(), const_cast<gchar**>(envp.data()));
    GError* raw_error = nullptr;
    run->process = GObjectPtr<GSubprocess>::adopt(
        g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &raw_error));
    GErrorPtr error(raw_error);
    if (!run->process) run->outcome.start_error = error ? error->message : "unknown error";
  }

  if (!run->process) {
    // Reported from the loop like every other outcome, never inside this call.
    GSource* idle = g_idle_source_new();
    g_source_set_callback(idle, report_start_error, hold(run), release);
    g_source_attach(idle, run->context);
    g_source_unref(idle);
  } else {
    g_subprocess_wait_async(run->process.get(), nullptr, on_exit, hold(run));
    read_more(run);
    start_timer(run, m_time_limit, stop_late);
  }
  return [weak = std::weak_ptr<Run>(run)] {
    if (auto run = weak.lock()) run->done = {};
  };
}

}  // namespace quillmoor
