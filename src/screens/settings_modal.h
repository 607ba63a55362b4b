#pragma once

#include "api/services.h"
#include "state/model.h"
#include "ui/view.h"

namespace quillmoor {

// The provider and API-key dialog. Starts from the stored configuration each time it
// opens; Save writes the configuration and keeps the dialog open.
Element SettingsModal(Scope& cx, const Services* services, Cell<AppConfig> config,
                      Cell<bool> show_settings);

}  // namespace quillmoor
