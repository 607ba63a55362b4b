#pragma once

#include "ui/view.h"

namespace quillmoor {

struct Services;

// The program: reads the command line (only `--automation`), installs the log, loads
// `.env`, reads the environment, opens the window, builds the services, mounts `root` with
// them and runs until the window is closed. Returns the process's exit status: 0 after a
// normal close, 2 for a bad command line, 1 when the window cannot be opened.
int run_app(int argc, char** argv, Element (*root)(Scope&, const Services*));

}  // namespace quillmoor
