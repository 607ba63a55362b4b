#pragma once

#include <optional>

#include "state/model.h"
#include "ui/view.h"

namespace quillmoor {

// The top bar and the three panels of the current mode; hosts the settings dialog.
Element MainLayout(Scope& cx, Cell<AppConfig> config, Cell<ProjectPosts> posts,
                   Cell<std::optional<Post>> selected_post, Cell<bool> editing,
                   Cell<bool> show_settings, Cell<AppMode> mode,
                   Cell<std::optional<LinkedInPost>> selected_linkedin, Cell<bool> light_theme);

}  // namespace quillmoor
