#pragma once

#include "core/task.h"
#include "ui/view.h"

namespace quillmoor {

// The top of the view tree. Owns the eight shared cells, puts the stylesheet first and
// shows the setup screen until a project folder is chosen, then the main layout.
Element RootView(Scope& cx);

// Asks the page whether the system prefers a light colour scheme and stores the answer
// in `light_theme`; leaves it untouched when no boolean comes back.
Task<void> detect_theme(Host& host, Cell<bool> light_theme);

}  // namespace quillmoor
