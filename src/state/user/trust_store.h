#pragma once

// The user's answers to "may this project run its own command?", kept per project in
// trust.json in the user's config folder. A project folder is somebody else's files until
// the user says otherwise: its command (a program it names, a script it holds) runs only
// after the user answered "Run" for exactly that command and that script.
//
// An answer is keyed by the project's real path and holds a digest of the command's words
// and of the content of the project's own file that the command runs (the program itself
// when it lies in the project, else the script it is given). Another command, or the same
// command with a changed script, has no answer, so the user is asked again.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.h"

namespace quillmoor {

// The digest an answer is kept under: SHA-256, in hex, of the command's words and of the
// content of its file in the project, if any. Nothing when the project folder cannot be
// resolved.
std::optional<std::string> command_digest(const std::string& project_folder,
                                          std::span<const std::string> command);

class TrustStore {
 public:
  // Keeps the answers in `config_folder` (`UserFolders::config`). Without one, answers
  // last as long as this store.
  explicit TrustStore(std::string config_folder) : m_folder(std::move(config_folder)) {}

  // The user's answer for running `command` in the project at `project_folder`: true for
  // "Run", false for "Don't run", nothing when not asked, or asked about another command
  // or another version of its script.
  std::optional<bool> answer(const std::string& project_folder,
                             std::span<const std::string> command) const;
  // Whether the answer for `command` is "Run".
  bool trusted(const std::string& project_folder, std::span<const std::string> command) const {
    return answer(project_folder, command) == true;
  }
  // Remembers `run` as the project's answer for `command`, in place of any earlier one.
  Done remember(const std::string& project_folder, std::span<const std::string> command, bool run);
  // Forgets the project's answer, so that its command asks again.
  Done forget(const std::string& project_folder);

  // The file the answers are kept in; empty without a config folder.
  std::string path() const;

 private:
  struct Entry {
    std::string project;  // the real path
    std::vector<std::string> command;
    std::string digest;
    bool run = false;
  };

  std::vector<Entry> read() const;
  Done write(const std::vector<Entry>& entries);

  std::string m_folder;
  std::vector<Entry> m_kept;  // the answers, when there is no folder to keep them in
};

}  // namespace quillmoor
