#pragma once

#include <optional>

#include "state/model.h"
#include "ui/view.h"

namespace quillmoor {

// The three panels of Blog mode, left to right.
Element PostList(Scope& cx, Cell<AppConfig> config, Cell<ProjectPosts> posts,
                 Cell<std::optional<Post>> selected_post);
Element CenterPanel(Scope& cx, Cell<AppConfig> config, Cell<ProjectPosts> posts,
                    Cell<std::optional<Post>> selected_post, Cell<bool> editing);
Element PreviewPanel(Scope& cx, Cell<std::optional<Post>> selected_post);

}  // namespace quillmoor
