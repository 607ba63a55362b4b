#pragma once

#include "screens/app_state.h"
#include "ui/view.h"

namespace quillmoor {

// Keeps the lists of `state` in step with the content folders for as long as the calling
// view stays: files that other programs add, change, rename or remove reload the lists, once
// per burst of changes, keeping the selection and the editor's text, and the open post
// follows its own file (`follow_open_post`). Watches the
// folders again when the project folder or its layout changes.
void follow_disk(Scope& cx, const AppState& state);

}  // namespace quillmoor
