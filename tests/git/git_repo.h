#pragma once

// Real repositories for the tests: a work tree with a bare repository as `origin`, built with
// the `git` program. The process gets a home folder of its own, so that neither the
// machine's nor the user's git configuration takes part; `identity` writes or clears the
// name and e-mail there.

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quillmoor::test {

// Runs `git args…` in `folder` (no shell; each word as given), and returns its output.
// Fails the test when git does not succeed, unless `may_fail`.
std::string run_git(const std::filesystem::path& folder, const std::vector<std::string>& args,
                    bool may_fail = false);

// The process's own home folder, set in HOME and GIT_CONFIG_GLOBAL once.
const std::filesystem::path& git_home();
// Writes the global configuration: an identity, or none.
void set_global_identity(bool present);

// A work tree at `work` with `origin`, a bare repository beside it, on branch main, with one
// commit pushed and tracked.
struct OriginAndClone {
  std::filesystem::path origin;
  std::filesystem::path work;
};
// Makes the repositories; `work` must exist (it may already hold files, which the first
// commit takes).
OriginAndClone make_repository(const std::filesystem::path& work,
                               const std::filesystem::path& origin);
// Adds a commit to `origin` from a second clone: the file `relative` with `text`.
void push_from_elsewhere(const OriginAndClone& repo, const std::string& relative,
                         const std::string& text);

}  // namespace quillmoor::test
