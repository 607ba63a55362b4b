/*
 * Builds a small project, snapshots its regular files as a map from path to content, and compares
 * later states of the tree with that snapshot. SetUp writes the files and records them last; a
 * test that changes the tree on purpose records again before its next check. expect_failed
 * combines the error text, the tree comparison and the search for temporary files. ReadOnlyFolder
 * provides one of the faults and probes the folder to learn whether it took effect.
 */
#include "fault_test.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "state/project/project_config.h"

namespace quillmoor::test {

namespace {

constexpr const char* kPostA =
    "---\ntitle: \"A\"\ndescription: \"First post\"\ndate: \"2024-01-05\"\nlang: \"fr\"\n"
    "status: \"draft\"\n---\n\n# A\n\nThe first queued post, long enough to fill a few blocks.\n";

}  // namespace

// A successful chmod proves little, since root ignores the bits, so a probe decides. If neither
// way works, m_how stays None and the destructor changes nothing.
ReadOnlyFolder::ReadOnlyFolder(std::string path) : m_path(std::move(path)) {
  if (::chmod(m_path.c_str(), 0555) == 0) {
    if (refuses_new_files()) {
      m_how = How::Mode;
      return;
    }
    ::chmod(m_path.c_str(), 0755);
  }
  if (set_immutable(true)) {
    if (refuses_new_files()) {
      m_how = How::Immutable;
      return;
    }
    set_immutable(false);
  }
}

ReadOnlyFolder::~ReadOnlyFolder() {
  if (m_how == How::Immutable) set_immutable(false);
  if (m_how == How::Mode) ::chmod(m_path.c_str(), 0755);
}

bool ReadOnlyFolder::refuses_new_files() const {
  const std::string probe = m_path + "/.probe";
  // O_EXCL makes the probe need a new directory entry; opening an existing file for writing would
  // not test the folder itself.
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return true;
  ::close(fd);
  ::unlink(probe.c_str());
  return false;
}

bool ReadOnlyFolder::set_immutable(bool on) const {
  const int fd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    // FS_IOC_SETFLAGS replaces the whole set, so the other flags are read first and carried over.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

void FaultTest::SetUp() {
  StoreTest::SetUp();
  m_config = default_project_config();
  // Puts the settings at config/quillmoor/config.json inside the tree, so the snapshot covers them
  // too.
  m_env.variables["XDG_CONFIG_HOME"] = path("config");
  m_env.variables["XDG_DATA_HOME"] = path("data");

  write("content/fr/queue/a.md", kPostA);
  write("content/fr/queue/a.social.json", R"({"linkedin": "in", "twitter": "x"})");
  write("content/fr/queue/b.md", "---\ntitle: \"B\"\n---\n\nSecond.\n");
  write("content/fr/blog/old.md", "---\ntitle: \"Old\"\nstatus: \"published\"\n---\n\nOld.\n");
  write("content/en/queue/e.md", "---\ntitle: \"E\"\nlang: \"en\"\n---\n\nEnglish.\n");
  write("content/fr/linkedin/queue/l.md",
        "---\ntopic: \"L\"\ndate: \"2025-03-01\"\nstatus: \"draft\"\n---\n\nA LinkedIn post "
        "that is long enough to need more than a few bytes on the disk.\n");
  write("content/fr/linkedin/published/p.md", "---\ntopic: \"P\"\n---\n\nPosted.\n");
  write("config/quillmoor/config.json",
        "{\n  \"project_path\": \"/blog\",\n  \"provider\": \"DeepSeek\",\n  \"api_key\": null\n}");
  record();
}

void FaultTest::TearDown() {
  StoreTest::TearDown();
}

std::map<std::string, std::string> FaultTest::files() const {
  std::map<std::string, std::string> out;
  std::error_code ec;
  // The error_code forms keep the walk from throwing; a missing root gives an empty map. Folders
  // are not recorded.
  for (auto it = fs::recursive_directory_iterator(m_root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec)) {
      const std::string rel = fs::relative(it->path(), m_root).string();
      out[rel] = read(rel);
    }
  }
  return out;
}

std::vector<std::string> temporary_files_in(const std::filesystem::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(".quillmoor-") && name.ends_with(".tmp"))
      out.push_back(fs::relative(it->path(), root).string());
  }
  return out;
}

void FaultTest::expect_nothing_lost() const {
  const auto now = files();
  for (const auto& [rel, content] : m_before) {
    const auto it = now.find(rel);
    if (it == now.end()) {
      ADD_FAILURE() << rel << " was lost";
    } else {
      EXPECT_EQ(it->second, content) << rel << " changed";
    }
  }
}

// Adds the reverse direction: a copy left at content/fr/blog/a.md passes expect_nothing_lost but
// fails here.
void FaultTest::expect_unchanged() const {
  expect_nothing_lost();
  for (const auto& [rel, content] : files())
    EXPECT_TRUE(m_before.contains(rel)) << rel << " appeared";
}

void FaultTest::expect_no_temporary_files() const {
  EXPECT_EQ(temporary_files(), std::vector<std::string>{});
}

void FaultTest::expect_failed(const Done& done, int err, Changes allowed) const {
  // An expected value that succeeded has no error to read, so that case is reported separately.
  // The tree is checked either way.
  if (done) {
    ADD_FAILURE() << "succeeded where \"" << system_text(err) << "\" was expected";
  } else {
    EXPECT_TRUE(is_system_error(done.error(), err));
  }
  if (allowed == Changes::None) {
    expect_unchanged();
  } else {
    expect_nothing_lost();
  }
  expect_no_temporary_files();
}

::testing::AssertionResult is_system_error(const Error& error, int err) {
  if (error.text == system_text(err)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "error \"" << error.text << "\" is not the system's \"" << system_text(err) << "\"";
}

}  // namespace quillmoor::test
