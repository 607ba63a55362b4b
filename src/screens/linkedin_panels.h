#pragma once

#include <string>

#include "screens/app_state.h"
#include "screens/widgets.h"
#include "ui/view.h"

namespace quillmoor {

// The three panels of LinkedIn mode, left to right.
Element LinkedInWorkspace(Scope& cx, AppState state);

// The queued and posted LinkedIn posts of one language (its own FR/EN tabs), one
// `LinkedInItem` per post.
Element LinkedInList(Scope& cx, AppState state);

// The form that generates a new post into a LinkedIn queue.
Element LinkedInCenterPanel(Scope& cx, AppState state);

// The selected post in a card, with a button that copies its text.
Element LinkedInPreviewPanel(Scope& cx, AppState state);

// One row of the list. A click selects the post; a queued row also marks the post posted
// or deletes it, in the list's language `list_lang`. The row the arrow keys are on is
// marked and scrolled into view.
Element LinkedInItem(Scope& cx, LinkedInPost post, AppState state, Cell<std::string> list_lang,
                     RowState row);

}  // namespace quillmoor
