#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "screens/root_view.h"
#include "ui/view.h"

namespace quillmoor {

// The three panels of Blog mode, left to right.

// The queued and published posts of one language (its own FR/EN tabs), one `PostItem`
// per post.
Element PostList(Scope& cx, AppState state);

// The generate form and the Markdown editor of the selected post, chosen by `editing`.
Element CenterPanel(Scope& cx, AppState state);

// The selected post: its metadata, its social teasers with copy buttons, and the editor's
// text rendered from Markdown.
Element PreviewPanel(Scope& cx, AppState state);

// Writes the edited text over the file the post was read from (its folder and file name).
Done write_back(const Post& post, std::string_view text);

// One row of the list. A click opens the post; a queued row (`show_actions`) also
// publishes or deletes it, in the list's language `list_lang`. A row whose post has a draft
// shows a dot before its title.
Element PostItem(Scope& cx, Post post, AppState state, Cell<std::string> list_lang,
                 bool is_selected, bool show_actions, bool has_draft);

}  // namespace quillmoor
