#pragma once

#include "screens/app_state.h"
#include "ui/view.h"

namespace quillmoor {

// The top bar and the three panels of the current mode; hosts the settings dialog.
Element MainLayout(Scope& cx, AppState state);

}  // namespace quillmoor
