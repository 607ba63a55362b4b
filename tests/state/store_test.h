#pragma once

// Shared fixture of the store tests: a fresh temporary folder per test, small file helpers
// and an environment-variable guard.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace quillmoor::testing {

namespace fs = std::filesystem;

// Sets (or unsets) an environment variable for the lifetime of the guard.
class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;
  ~EnvVar() {
    if (m_old) {
      ::setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
      ::unsetenv(m_name.c_str());
    }
  }

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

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
    std::string pattern = (fs::temp_directory_path() / "quillmoor-store-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
  }

  void TearDown() override {
    // Folders made read-only by a test must become writable again to be removed.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(m_root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, ec);
    fs::remove_all(m_root, ec);
  }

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

  fs::path m_root;
};

}  // namespace quillmoor::testing
