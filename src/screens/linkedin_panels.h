#pragma once

#include <optional>

#include "state/model.h"
#include "ui/view.h"

namespace quillmoor {

// The three panels of LinkedIn mode, left to right.
Element LinkedInList(Scope& cx, Cell<AppConfig> config, Cell<ProjectPosts> posts,
                     Cell<std::optional<LinkedInPost>> selected_linkedin);
Element LinkedInCenterPanel(Scope& cx, Cell<AppConfig> config, Cell<ProjectPosts> posts);
Element LinkedInPreviewPanel(Scope& cx, Cell<std::optional<LinkedInPost>> selected_linkedin);

}  // namespace quillmoor
