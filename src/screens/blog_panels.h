#pragma once

#include <memory>
#include <string>

#include "screens/root_view.h"
#include "screens/site_data.h"
#include "ui/view.h"

namespace quillmoor {

// The three panels of Blog mode, left to right.

// The queued and published posts of one language (its own FR/EN tabs), one `PostItem`
// per post. A publish asks `site_data` for a run of the site script.
Element PostList(Scope& cx, AppState state, std::shared_ptr<SiteDataQueue> site_data);

// The generate form and the Markdown editor of the selected post, chosen by `editing`.
Element CenterPanel(Scope& cx, AppState state);

// The selected post: its metadata, its social teasers with copy buttons, and the draft
// rendered from Markdown.
Element PreviewPanel(Scope& cx, AppState state);

// One row of the list. A click opens the post; a queued row (`show_actions`) also
// publishes or deletes it, in the list's language `list_lang`.
Element PostItem(Scope& cx, Post post, AppState state, std::shared_ptr<SiteDataQueue> site_data,
                 Cell<std::string> list_lang, bool is_selected, bool show_actions);

}  // namespace quillmoor
