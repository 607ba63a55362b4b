#pragma once

#include "api/services.h"
#include "core/task.h"
#include "screens/app_state.h"
#include "ui/view.h"

namespace quillmoor {

// Creates the cells as own cells of the calling view on its first render (reading the
// per-user configuration, the stored drafts and the UI state then); later renders get the
// same cells.
AppState create_app_state(Scope& cx, const Services* services);

// The top of the view tree: creates the shared state and renders `root_screens` for it.
Element RootView(Scope& cx, const Services* services);

// The root's tree for `state`: the stylesheet first, then the setup screen while no
// project folder is chosen, else the main layout. Starts the theme detection once. Once
// the user has switched the theme, in this run or an earlier one, the page's body has the
// class "light" or "dark", and the choice is kept in the UI state.
Element root_screens(Scope& cx, const AppState& state);

// Asks the page whether the system prefers a light colour scheme and stores the answer
// in `system_light`, then in `light_theme` unless `theme_chosen` says the user chose a
// theme; leaves both untouched when no answer comes.
Task<void> detect_theme(Host& host, Cell<bool> light_theme, Cell<bool> system_light,
                        Cell<bool> theme_chosen);

// Each time the host reports that the page keeps failing (its process died again and
// again), clears the selection of both workspaces and the draft, and tells the user so.
Task<void> drop_selection_when_page_fails(Host& host, AppState state);

}  // namespace quillmoor
