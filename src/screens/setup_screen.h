#pragma once

#include "api/services.h"
#include "core/task.h"
#include "state/model.h"
#include "ui/view.h"

namespace quillmoor {

// Shown while no project folder is chosen: explains the expected layout and opens the
// folder picker.
Element SetupScreen(Scope& cx, const Services* services, Cell<AppConfig> config,
                    Cell<ProjectPosts> posts);

// Lets the user choose a project folder; on a choice empties `posts`, whose lists the main
// layout then reads, and stores the folder in the configuration (file and cell). A cancel
// changes nothing.
Task<void> pick_project_folder(Host& host, const Services& services, Cell<AppConfig> config,
                               Cell<ProjectPosts> posts);

}  // namespace quillmoor
