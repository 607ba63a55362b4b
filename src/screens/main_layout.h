#pragma once

#include "screens/root_view.h"
#include "ui/view.h"

namespace quillmoor {

// The top bar and the three panels of the current mode; hosts the settings dialog.
Element MainLayout(Scope& cx, AppState state);

}  // namespace quillmoor
