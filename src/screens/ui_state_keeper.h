#pragma once

// Keeps the UI state (panel widths, chosen theme, list order) in the user's state folder.

#include <chrono>
#include <utility>

#include "screens/app_state.h"
#include "state/user/ui_state.h"
#include "ui/view.h"

namespace quillmoor {

// How long the UI state rests after a change before it is written: a run of changes (key
// presses on a panel border, clicks on the theme button) is written once.
inline constexpr std::chrono::milliseconds kUiStatePause{1000};

// Applies `change` to a copy of the UI state and stores it: a change that changes nothing
// notifies nobody and writes nothing.
template <class Change>
void change_ui_state(const Cell<UiState>& ui, Change change) {
  UiState changed = ui.peek();
  change(changed);
  ui.set(std::move(changed));
}

// Renders nothing; writes `state.ui` a pause after it changes, and at the latest when the
// views end (the window closes) so that no change made just before is lost.
Element UiStateKeeper(Scope& cx, AppState state);

}  // namespace quillmoor
