#pragma once

// Shared fixture of the store tests: a fresh temporary folder per test, small file helpers,
// an environment-variable guard and a file-size limit.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "state/environment.h"
#include "support/environment.h"
#include "support/temp_dir.h"

namespace quillmoor::test {

namespace fs = std::filesystem;

// Lowers the file-size limit so that writes fail as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    m_old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    ::signal(SIGXFSZ, m_old_handler);
  }

 private:
  rlimit m_old{};
  sighandler_t m_old_handler;
};

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir.emplace();
    m_root = m_dir->path();
  }

  void TearDown() override { m_dir.reset(); }

  // The full path of `rel` inside the test's folder, as text.
  std::string path(const std::string& rel = "") const {
    return rel.empty() ? m_root.string() : (m_root / rel).string();
  }

  void write(const std::string& rel, const std::string& text) const {
    const fs::path p = m_root / rel;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
    ASSERT_TRUE(out.good()) << p;
  }

  std::string read(const std::string& rel) const {
    std::ifstream in(m_root / rel, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  bool exists(const std::string& rel) const {
    std::error_code ec;
    return fs::exists(fs::symlink_status(m_root / rel, ec));
  }

  // An environment whose desktop trash lies in the test's folder, in "data/Trash".
  Environment data_home() const {
    Environment environment;
    environment.variables["XDG_DATA_HOME"] = path("data");
    return environment;
  }

  void mkdir(const std::string& rel) const { fs::create_directories(m_root / rel); }

  // The names in a folder of the test's tree.
  std::set<std::string> names(const std::string& rel = "") const {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_root / rel, ec))
      out.insert(entry.path().filename().string());
    return out;
  }

  // Whether this process ignores file permissions (root, or a capability), which makes the
  // permission-based cases meaningless.
  bool permissions_are_bypassed() const {
    const fs::path probe = m_root / "permission-probe";
    fs::create_directories(probe);
    ::chmod(probe.c_str(), 0500);
    const bool bypassed = std::ofstream(probe / "file").good();
    ::chmod(probe.c_str(), 0700);
    fs::remove_all(probe);
    return bypassed;
  }

  std::optional<TempDir> m_dir;
  fs::path m_root;
};

}  // namespace quillmoor::test
