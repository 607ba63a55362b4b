/*
 * Gives a screen test its own temporary folder, with a project and a configuration inside, and
 * mounts the root view on it. The constructor points XDG_CONFIG_HOME at that folder for the whole
 * process, and the destructor puts the old value back, so objects whose lives overlap must end in
 * reverse order.
 */
#include "test_app.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>

#include "screens/root_view.h"
#include "state/app_config.h"

namespace quillmoor {

namespace fs = std::filesystem;

TestApp::TestApp() {
  std::string pattern = (fs::temp_directory_path() / "quillmoor-screens-XXXXXX").string();
  // mkdtemp replaces the X's in place, so afterwards `pattern` holds the real path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_root = pattern;
  m_project = m_root / "project";
  fs::create_directories(m_project);
  fs::create_directories(m_root / "config");
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) m_saved_xdg = xdg;
  setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
}

TestApp::~TestApp() {
  // The views go before the folders and the environment they use.
  m_runtime.reset();
  if (m_saved_xdg)
    setenv("XDG_CONFIG_HOME", m_saved_xdg->c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  std::error_code ignored;
  fs::remove_all(m_root, ignored);
}

void TestApp::write_file(std::string_view relative, std::string_view content) const {
  const fs::path file = m_project / relative;
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

void TestApp::store_config(const AppConfig& config) const {
  ASSERT_TRUE(save_app_config(config).has_value());
}

std::optional<AppConfig> TestApp::stored_config() const {
  // Tells a configuration that was never written from one that was loaded.
  if (!fs::exists(config_path())) return std::nullopt;
  return load_app_config();
}

void TestApp::start(Element (*root)(Scope&)) {
  m_runtime.emplace(*this);
  m_runtime->mount(root ? root : RootView);
  run_until_idle();
}

void TestApp::open_project(Provider provider) {
  store_config({.project_path = project(), .provider = provider, .api_key = std::nullopt});
  start();
}

}  // namespace quillmoor
