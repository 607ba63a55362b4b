#pragma once

// The fixture of the fault tests: a project with posts of every kind, a record of every
// file in it before a fault, and the checks that follow every fault: no file that existed
// was lost or changed, and no temporary file was left behind.

#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "core/error.h"
#include "state/environment.h"
#include "state/model.h"
#include "support/open_project.h"
#include "support/store_test.h"

namespace quillmoor::test {

// The operating system's description of `err`, as the store reports it.
inline std::string system_text(int err) {
  return std::generic_category().message(err);
}

// Paths, relative to `root`, of the temporary files the store writes before renaming, left
// anywhere below `root`.
std::vector<std::string> temporary_files_in(const std::filesystem::path& root);

// Makes a folder refuse new, removed and renamed entries while the guard lives: through
// its permission bits for an ordinary user, through the immutable flag where the process
// ignores permissions (root) and the file system supports the flag. Neither may work, so
// callers skip when `active()` is false.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::string path);
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  ~ReadOnlyFolder();

  bool active() const { return m_how != How::None; }
  // The errno the system gives for a change refused in the folder.
  int error() const { return m_how == How::Immutable ? EPERM : EACCES; }

 private:
  enum class How { None, Mode, Immutable };
  bool refuses_new_files() const;
  bool set_immutable(bool on) const;

  std::string m_path;
  How m_how = How::None;
};

class FaultTest : public StoreTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Every regular file of the tree with its content, by path relative to the root.
  std::map<std::string, std::string> files() const;
  std::vector<std::string> temporary_files() const { return temporary_files_in(m_root); }

  // Every file recorded at the start of the test (or by `record`) still exists with the
  // same content.
  void expect_nothing_lost() const;
  // Nothing at all changed since the record, apart from new empty folders.
  void expect_unchanged() const;
  void expect_no_temporary_files() const;

  enum class Changes { None, NewFiles };
  // `done` failed with the system's description of `err`, left no temporary file, and left
  // the tree as recorded: unchanged, or with every recorded file intact when new files
  // are allowed.
  void expect_failed(const Done& done, int err, Changes allowed = Changes::None) const;
  // Records the tree as it is now for the checks above.
  void record() { m_before = files(); }

  ProjectConfig m_config;
  std::map<std::string, std::string> m_before;
  // The per-user configuration lives in the test's tree.
  Environment m_env;
};

// `error` is the system's description of `err`.
::testing::AssertionResult is_system_error(const Error& error, int err);

}  // namespace quillmoor::test
