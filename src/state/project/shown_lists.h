#pragma once

// The lists as the last whole read of a project left them, kept beside the lists' cache so
// that the next start shows them before it looks at a single post file. They name the write
// of the cache file they were kept with and the folders they were read from, and are taken
// only while both are unchanged: the files are then checked against that cache file (see
// `ProjectStore::changed_files`), so they never hide a change.

#include <cstdint>
#include <string>

#include "state/model.h"

namespace quillmoor {

// Keeps the lists of `posts`, read from the project in `project_folder`, beside the cache
// file whose generation is `generation`, unless they are kept there already.
void save_shown_lists(const std::string& cache_folder, const std::string& project_folder,
                      std::uint64_t generation, const ProjectPosts& posts);

// Fills the lists of `posts`, whose `config` is the project's as read now, with those kept
// for the cache file's `generation`; false, with `posts` as it was, when none are kept for
// it and for the folders `config` names.
bool read_shown_lists(const std::string& cache_folder, const std::string& project_folder,
                      std::uint64_t generation, ProjectPosts& posts);

}  // namespace quillmoor
