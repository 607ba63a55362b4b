#pragma once

// What the window says about a project's files: the notice after opening a project about
// its project file, and the note of an empty blog list.

#include <optional>
#include <string>
#include <string_view>

#include "state/model.h"

namespace quillmoor {

// What the notice after loading says about the project file; nothing when there is nothing
// to say.
std::optional<std::string> project_file_notice(const ProjectFileReport& report);

// What an empty blog list says: where its posts were looked for, relative to the project,
// and how to name other folders.
std::string empty_list_note(const ProjectConfig& config, const std::string& folder,
                            std::string_view lang);

// Why the lists of `lang` in `workspace` show nothing from some folder: one sentence for each
// that is not read because it leads outside the project. Empty when every folder is read.
std::string outside_folders_note(const ProjectConfig& config, const std::string& folder,
                                 AppMode workspace, std::string_view lang);

}  // namespace quillmoor
