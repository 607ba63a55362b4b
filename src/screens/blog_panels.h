#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "screens/app_state.h"
#include "screens/site_data.h"
#include "screens/widgets.h"
#include "state/project/pairs.h"
#include "ui/view.h"

namespace quillmoor {

// The three panels of Blog mode, left to right, sharing the list's language `list_lang`
// (its own cell, "fr" each time Blog mode is shown), which the preview's link to a post's
// translation switches.
Element BlogWorkspace(Scope& cx, AppState state, std::shared_ptr<SiteDataQueue> site_data);

// The queued and published posts of the language `lang` (with its FR/EN tabs), one
// `PostItem` per post. A publish asks `site_data` for a run of the site script.
Element PostList(Scope& cx, AppState state, Cell<std::string> lang,
                 std::shared_ptr<SiteDataQueue> site_data);

// The generate form and the Markdown editor of the selected post, chosen by `editing`. A
// generated post's "Open" shows it in the list of its language, `list_lang`.
Element CenterPanel(Scope& cx, AppState state, Cell<std::string> list_lang);

// The selected post: its metadata, its social teasers with copy buttons, and the editor's
// text rendered from Markdown. Names the post's translation, a link that selects it in the
// list of `list_lang`, or offers to make one (screens/blog_translation.h), whose status line
// and Cancel stay in this panel while other posts are selected.
Element PreviewPanel(Scope& cx, AppState state, Cell<std::string> list_lang);

// One row of the list. A click opens the post; a queued row also publishes or deletes it,
// in the list's language `list_lang`. The row the arrow keys are on is marked and scrolled
// into view. A row whose post has a draft shows a dot before its title. After the date, a
// marker names the other language: green when `pair` is published, dimmed with "–" when
// there is none.
Element PostItem(Scope& cx, Post post, AppState state, std::shared_ptr<SiteDataQueue> site_data,
                 Cell<std::string> list_lang, RowState row, std::optional<Counterpart> pair);

}  // namespace quillmoor
