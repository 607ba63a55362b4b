#pragma once

#include <optional>
#include <string>

#include "state/model.h"
#include "ui/view.h"

namespace quillmoor {

// The three panels of LinkedIn mode, left to right.

// The queued and posted LinkedIn posts of one language (its own FR/EN tabs), one
// `LinkedInItem` per post.
Element LinkedInList(Scope& cx, Cell<AppConfig> config, Cell<ProjectPosts> posts,
                     Cell<std::optional<LinkedInPost>> selected_linkedin);
// The form that generates a new post into a LinkedIn queue.
Element LinkedInCenterPanel(Scope& cx, Cell<AppConfig> config, Cell<ProjectPosts> posts);
// The selected post in a card, with a button that copies its text.
Element LinkedInPreviewPanel(Scope& cx, Cell<std::optional<LinkedInPost>> selected_linkedin);

// One row of the list. A click selects the post; a queued row (`show_actions`) also
// marks the post posted or deletes it, in the list's language `lang`.
Element LinkedInItem(Scope& cx, LinkedInPost post, Cell<AppConfig> config, Cell<ProjectPosts> posts,
                     Cell<std::optional<LinkedInPost>> selected_linkedin, Cell<std::string> lang,
                     bool is_selected, bool show_actions);

}  // namespace quillmoor
