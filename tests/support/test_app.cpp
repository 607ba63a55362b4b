/*
 * Runs the application on a headless host against folders under one temporary directory. The
 * constructor points the configuration, data and state variables there, and `start` builds the
 * stores and services from them before it mounts the root view and runs the posted work. The
 * transport and the runners are taken when the services are built, so a test sets its own before
 * that. `restart` replaces the views, the stores and the services, while the fakes are members
 * that keep their records.
 */
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <fstream>

#include "screens/root_view.h"
#include "state/user/app_config.h"

namespace quillmoor::test {

namespace fs = std::filesystem;

namespace {

// Stands in until a test hands in a transport, so a request fails like an unreachable
// network.
class NoTransport final : public HttpTransport {
 public:
  Cancel post(HttpRequest, Done done) override {
    // The callback runs inside the call, so the request has already failed when `post` returns and
    // the empty handle has nothing left to cancel.
    done(std::unexpected(Error("no HTTP transport is installed")));
    return {};
  }
};

}  // namespace

TestApp::TestApp() {
  m_project = m_root.path() / "project";
  fs::create_directories(m_project);
  fs::create_directories(m_root.path() / "config");
  environment.variables["XDG_CONFIG_HOME"] = (m_root.path() / "config").string();
  environment.variables["XDG_DATA_HOME"] = (m_root.path() / "data").string();
  environment.variables["XDG_STATE_HOME"] = (m_root.path() / "state").string();
  transport = std::make_shared<NoTransport>();
}

TestApp::~TestApp() {
  // The views go before the folders and the services they use.
  m_runtime.reset();
}

void TestApp::write_file(std::string_view relative, std::string_view content) const {
  const fs::path file = m_project / relative;
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

void TestApp::change_file(std::string_view relative, std::string_view content) {
  write_file(relative, content);
  folder_watcher.touch(path(relative));
}

void TestApp::remove_file(std::string_view relative) {
  fs::remove(m_project / relative);
  folder_watcher.touch(path(relative));
}

void TestApp::store_config(const AppConfig& config) const {
  // A failed save is a fatal test failure, but it returns only from this function, so the caller
  // still goes on.
  ASSERT_TRUE(save_app_config(config, user_folders(environment)).has_value());
}

std::optional<AppConfig> TestApp::stored_config() const {
  if (!fs::exists(config_path(user_folders(environment)))) return std::nullopt;
  return load_app_config(user_folders(environment));
}

void TestApp::start(Element (*root)(Scope&, const Services*)) {
  // Kept so that `restart` mounts the same root again.
  m_root_view = root ? root : RootView;
  restart_services();
  m_runtime.emplace(*this);
  m_runtime->mount(m_root_view, &*m_services);
  run_until_idle();
}

void TestApp::restart_services() {
  // As start-up does: the folders and the configuration are read once per start.
  const UserFolders folders = user_folders(environment);
  m_projects.emplace(folders.cache);
  m_projects->on_read_step = on_read_step;
  m_trust.emplace(folders.config);
  m_services.emplace(Services{.transport = *transport,
                              .site_script = site_script_runner ? *site_script_runner : site_script,
                              .trust = *m_trust,
                              .folder_watcher = folder_watcher,
                              .clock = clock,
                              .notifier = notifier,
                              .projects = *m_projects,
                              .background = background,
                              .environment = environment,
                              .folders = folders,
                              .config = load_app_config(folders),
                              .git = git,
                              .git_runner = git_runner});
}

void TestApp::restart() {
  // The old views go first, because they were mounted with a pointer to the services that the next
  // call replaces in place.
  m_runtime.reset();
  restart_services();
  m_runtime.emplace(*this);
  m_runtime->mount(m_root_view, &*m_services);
  load();
}

void TestApp::trust_command(const SiteCommand& command) const {
  ASSERT_TRUE(TrustStore(user_folders(environment).config).remember(project(), command, true));
}

void TestApp::open_project(Provider provider) {
  // The configuration must be on disk before `start`, which loads it while it builds the services.
  store_config({.project_path = project(), .provider = provider, .api_key = std::nullopt});
  start();
}

}  // namespace quillmoor::test
