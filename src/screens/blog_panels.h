#pragma once

#include <string>

#include "screens/root_view.h"
#include "ui/view.h"

namespace quillmoor {

// The three panels of Blog mode, left to right.

// The queued and published posts of one language (its own FR/EN tabs), one `PostItem`
// per post.
Element PostList(Scope& cx, AppState state);

// The generate form and the Markdown editor of the selected post, chosen by `editing`.
Element CenterPanel(Scope& cx, AppState state);

// The selected post: its metadata, its social teasers with copy buttons, and the draft
// rendered from Markdown.
Element PreviewPanel(Scope& cx, AppState state);

// One row of the list. A click opens the post; a queued row (`show_actions`) also
// publishes or deletes it, in the list's language `list_lang`.
Element PostItem(Scope& cx, Post post, AppState state, Cell<std::string> list_lang,
                 bool is_selected, bool show_actions);

}  // namespace quillmoor
