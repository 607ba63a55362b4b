#pragma once

#include "screens/app_state.h"
#include "ui/view.h"

namespace quillmoor {

// The provider and API-key dialog, with the project's settings below. Starts from the
// stored configuration and the loaded project each time it opens; Save writes the
// configuration, and the project file when its settings changed (then reloads the
// project), and keeps the dialog open.
Element SettingsModal(Scope& cx, AppState state);

}  // namespace quillmoor
