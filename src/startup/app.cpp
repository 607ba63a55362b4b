#include "startup/app.h"

#include <malloc.h>
#include <pwd.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "api/curl_transport.h"
#include "api/llm_client.h"
#include "api/services.h"
#include "platform/command_line.h"
#include "platform/desktop_notifier.h"
#include "platform/gio_folder_watcher.h"
#include "platform/git_reader.h"
#include "platform/gtk_host.h"
#include "platform/process_site_script.h"
#include "platform/quit_signals.h"
#include "startup/dotenv.h"
#include "startup/logger.h"
#include "state/disk/files.h"
#include "state/user/app_config.h"

extern char** environ;

namespace quillmoor {
namespace {

// The process environment, read once here (after `.env` is loaded) for the code below
// start-up, which never reads it itself.
Environment read_environment() {
  Environment env;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    env.variables.emplace(std::string(text.substr(0, equals)),
                          std::string(text.substr(equals + 1)));
  }
  // Without HOME the account's own home folder still holds the settings.
  if (const auto home = env.get("HOME"); !home || !home->starts_with('/')) {
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
        found->pw_dir && *found->pw_dir == '/')
      env.variables["HOME"] = found->pw_dir;
  }
  return env;
}

// A provider URL that would send the key in the clear to another machine is dropped, so
// the public API is used instead.
void drop_unsafe_base_urls(Environment& env) {
  for (const ProviderInfo& info : kProviders) {
    const auto url = env.non_empty(info.base_url_variable);
    if (!url || is_acceptable_base_url(*url)) continue;
    spdlog::warn("Ignoring {}: plain http:// is only accepted for a loopback host",
                 info.base_url_variable);
    env.variables.erase(std::string(info.base_url_variable));
  }
}

// The program run after a publish: `node`, unless QUILLMOOR_NODE names another (for tests).
// It is looked up here, from the folder the program starts in, because the script runs in
// the project folder, where a relative name would pick a file of the project.
std::string site_script_program(const Environment& env, const std::filesystem::path& cwd) {
  const std::string_view name = env.non_empty("QUILLMOOR_NODE").value_or("node");
  auto program = find_program(name, env.get("PATH").value_or("/usr/bin:/bin"), cwd.string());
  if (!program) {
    spdlog::warn("{} was not found; publishing will not run the site script", name);
    return {};
  }
  return *program;
}

// For start-up benchmarks: the program ends once the first complete screen is painted
// ("1"), or once every post is listed and painted as well ("lists").
enum class ExitAfter { Never, FirstPaint, WholeLists };

ExitAfter exit_after() {
  const char* value = std::getenv("QUILLMOOR_EXIT_AFTER_FIRST_PAINT");
  if (!value) return ExitAfter::Never;
  if (std::string_view(value) == "1") return ExitAfter::FirstPaint;
  if (std::string_view(value) == "lists") return ExitAfter::WholeLists;
  return ExitAfter::Never;
}

}  // namespace

int run_app(int argc, char** argv, Element (*root)(Scope&, const Services*)) {
  const auto command_line = parse_command_line(argc, argv);
  if (!command_line) {
    std::fprintf(stderr, "%s\n", usage_line(argc > 0 ? argv[0] : "quillmoor").c_str());
    return 2;
  }
  if (command_line->help || command_line->version) {
    const std::string text =
        command_line->help ? help_text(argc > 0 ? argv[0] : "quillmoor") : version_text();
    std::printf("%s\n", text.c_str());
    return 0;
  }

  // What the lists' reads free goes back to the system. By default, glibc keeps the free top
  // of a heap up to a threshold that grows with every large block freed, and the reads on
  // several threads leave tens of megabytes so in their heaps for good.
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);

  install_logger();
  std::error_code cwd_error;
  const auto cwd = std::filesystem::current_path(cwd_error);
  if (!cwd_error) load_dotenv(cwd);
  Environment environment = read_environment();
  drop_unsafe_base_urls(environment);
  const UserFolders folders = user_folders(environment);
  AppConfig config = load_app_config(folders);
  // The lists remember their files' fields between starts, so that a large project opens
  // without reading every post again.
  ProjectStore projects(folders.cache);
  // The project is read while the page loads.
  if (config.project_path && is_directory(*config.project_path))
    projects.prefetch(*config.project_path);

  auto host = GtkHost::create({.automation = command_line->automation});
  if (!host) {
    spdlog::error("{} ({})", host.error().text, host.error().cause);
    return 1;
  }

  // Replies of the LLM providers reach the views on the UI thread through the host.
  auto transport = CurlTransport::create(**host);
  if (!transport) {
    spdlog::error("{} ({})", transport.error().text, transport.error().cause);
    return 1;
  }
  ProcessSiteScript site_script(site_script_program(environment, cwd), environment);
  TrustStore trust(folders.config);
  // The user's git runs through the same runner as the site command, with no prompt.
  ProcessSiteScript git_runner("", git_environment(environment), kGitTimeLimit);
  Libgit2Reader git_reader(**host);
  GioFolderWatcher folder_watcher;
  const SystemClock clock;
  DesktopNotifier notifier(**host);
  // Ends before the host, to which it posts what its work found.
  WorkerThread background(**host);
  const ExitAfter exit_when = exit_after();
  // With "lists", the window closes once the page is painted and has taken the whole lists:
  // the page answers a question only after the patches sent before it.
  bool painted = false;
  bool listed = false;
  const auto close_when_listed = [&host, &painted, &listed] {
    if (!painted || !listed) return;
    (void)(*host)->prefers_light_scheme([&host](std::optional<bool>) {
      spdlog::info(
          "Every post listed and painted; exiting as QUILLMOOR_EXIT_AFTER_FIRST_PAINT asks");
      (*host)->close();
    });
  };
  const Services services{
      .transport = **transport,
      .site_script = site_script,
      .trust = trust,
      .folder_watcher = folder_watcher,
      .clock = clock,
      .notifier = notifier,
      .projects = projects,
      .background = background,
      .environment = std::move(environment),
      .folders = folders,
      .config = std::move(config),
      .git = &git_reader,
      .git_runner = &git_runner,
      .on_whole_lists_shown =
          [&] {
            if (exit_when != ExitAfter::WholeLists || listed) return;
            listed = true;
            // After the patches of the lists, which this turn of the loop sends.
            (*host)->post(close_when_listed);
          },
  };

  {
    // The views and their tasks go before the transport and the host they use.
    Runtime runtime(**host);
    if (exit_when == ExitAfter::FirstPaint) {
      runtime.on_first_paint = [&host] {
        spdlog::info("First screen painted; exiting as QUILLMOOR_EXIT_AFTER_FIRST_PAINT asks");
        (*host)->close();
      };
    } else if (exit_when == ExitAfter::WholeLists) {
      runtime.on_first_paint = [&painted, &close_when_listed] {
        painted = true;
        close_when_listed();
      };
    }
    runtime.mount(root, &services);
    // A signal closes the window as quitting from it does, so that everything below is
    // torn down in order (the site command's process group included) and the program
    // exits with 0. Only while the window runs: once it is closed, a signal ends the
    // program at once.
    QuitSignals quit_signals([&host] { (*host)->quit(); });
    (*host)->run();
  }
  return 0;
}

}  // namespace quillmoor
