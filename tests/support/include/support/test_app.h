#pragma once

// The whole application on the headless host, with its own per-user configuration folder
// and project folder under a temporary directory. Acts and reads like a user through the
// HeadlessHost API:
//
//   TestApp app;
//   app.write_file("content/fr/queue/hello.md", "---\ntitle: \"Hello\"\n---\nBody");
//   app.open_project();              // store the project folder, then start
//   app.click(".tab", "LinkedIn");
//
// The views get fake services: an environment holding only the configuration, data and
// state folders, the trash lying in the latter (tests add variables to `environment` before
// starting), a site-script runner that records its calls and ends a run only when a test
// says so, a folder watcher that tests trigger, a clock whose day a test may set, and a
// transport that fails every request unless a test hands in another before starting, and
// background work that runs at once unless a test holds it.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/services.h"
#include "state/model.h"
#include "state/project/project_store.h"
#include "state/user/trust_store.h"
#include "support/fake_folder_watcher.h"
#include "support/recording_site_script.h"
#include "support/temp_dir.h"
#include "support/test_background.h"
#include "ui/headless_host.h"
#include "ui/view.h"

namespace quillmoor::test {

// The system's clock until a test sets the day or the time of day.
class TestClock final : public Clock {
 public:
  std::string today() const override { return day.value_or(today_local_date()); }
  LocalTime now() const override {
    LocalTime moment = time.value_or(local_time_now());
    moment.date = today();
    return moment;
  }
  std::optional<std::string> day;
  // The time of day and zone of `now`; its date is replaced by `today()`.
  std::optional<LocalTime> time;
};

// Keeps the text of every notification instead of showing it.
class RecordingNotifier final : public Notifier {
 public:
  void notify_unfocused(std::string text) override { shown.push_back(std::move(text)); }
  std::vector<std::string> shown;
};

class TestApp : public HeadlessHost {
 public:
  TestApp();
  ~TestApp() override;

  // The project folder (created empty) and a path inside it.
  std::string project() const { return m_project.string(); }
  std::string path(std::string_view relative) const { return (m_project / relative).string(); }
  // The files in the desktop's trash.
  std::filesystem::path trash() const { return m_root.path() / "data/Trash/files"; }
  // Writes a file of the project, creating its folders.
  void write_file(std::string_view relative, std::string_view content) const;

  // Writes the per-user configuration file as the program would.
  void store_config(const AppConfig& config) const;
  // The configuration stored on disk now, or nothing when no file was written.
  std::optional<AppConfig> stored_config() const;

  // Mounts the root view (or `root`) with the services and loads the page. The theme
  // detection stays unanswered.
  void start(Element (*root)(Scope&, const Services*) = nullptr);
  // Starts again on the same folders after the views end without any closing step, as
  // after a crash or a kill: nothing but what is on disk survives. Loads the page.
  void restart();
  // Remembers that the user lets the project run `command` (by default the site script,
  // whose file must be written first: its content is part of what is trusted).
  void trust_command(const SiteCommand& command = {"node", "scripts/generate-blog-data.js"}) const;
  // Stores a configuration naming the project folder, then starts.
  void open_project(Provider provider = Provider::DeepSeek);

  // Writes a file of the project and tells the folder watcher, as another program would.
  void change_file(std::string_view relative, std::string_view content);
  // Removes a file of the project and tells the folder watcher.
  void remove_file(std::string_view relative);

  // What the runtime has rendered since `start`.
  RuntimeStats stats() const { return m_runtime->stats(); }

  Environment environment;
  RecordingSiteScript site_script;
  // The runner the views get in place of `site_script` when a test sets one before starting
  // (a real one, to see what a project's command does).
  SiteScriptRunner* site_script_runner = nullptr;
  FakeFolderWatcher folder_watcher;
  TestClock clock;
  RecordingNotifier notifier;
  TestBackground background{*this};
  std::shared_ptr<HttpTransport> transport;
  // Handed to the project store of each start (see `ProjectStore::on_read_step`).
  std::function<void(ReadStep)> on_read_step;
  // Git: none unless a test hands them in before starting, so the project is outside git.
  GitReader* git = nullptr;
  SiteScriptRunner* git_runner = nullptr;

 private:
  TempDir m_root;
  std::filesystem::path m_project;
  void restart_services();

  std::optional<ProjectStore> m_projects;
  std::optional<TrustStore> m_trust;
  std::optional<Services> m_services;
  std::optional<Runtime> m_runtime;
  Element (*m_root_view)(Scope&, const Services*) = nullptr;
};

}  // namespace quillmoor::test
