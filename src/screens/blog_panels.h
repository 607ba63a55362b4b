#pragma once

#include <optional>
#include <string>

#include "state/model.h"
#include "ui/view.h"

namespace quillmoor {

// The three panels of Blog mode, left to right.

// The queued and published posts of one language, with FR/EN tabs.
Element PostList(Scope& cx, Cell<AppConfig> config, Cell<ProjectPosts> posts,
                 Cell<std::optional<Post>> selected_post);

// One row of the list. `list_lang` is the list's own language cell; queued rows
// (`show_actions`) carry "Publish" and "✕".
Element PostItem(Scope& cx, Post post, Cell<AppConfig> config, Cell<ProjectPosts> posts,
                 Cell<std::optional<Post>> selected_post, Cell<std::string> list_lang,
                 bool is_selected, bool show_actions);

// The generate form and the Markdown editor of the selected post, chosen by `editing`.
Element CenterPanel(Scope& cx, Cell<AppConfig> config, Cell<ProjectPosts> posts,
                    Cell<std::optional<Post>> selected_post, Cell<bool> editing);

// The selected post: its metadata, its social teasers with copy buttons, and its body
// rendered from Markdown.
Element PreviewPanel(Scope& cx, Cell<std::optional<Post>> selected_post);

}  // namespace quillmoor
