#pragma once

// The one notice area at the bottom of the window: what the user must learn that has no
// status line of its own (an Undo after a delete, a site script's outcome, a file changed on
// disk). One notice at a time, with at most two action buttons, replaced by the next, gone
// after about ten seconds unless it asks for a decision.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "screens/app_state.h"
#include "ui/view.h"

namespace quillmoor {

// How long a notice that asks for no decision stays.
inline constexpr std::chrono::milliseconds kNoticeLifetime{10'000};

// Shows `notice` in place of the current one. Its actions run on a click, after the notice
// has closed (so an action may show the next notice).
void show_notice(const AppState& state, Notice notice);
// Closes the notice that shows, if any.
void clear_notice(const AppState& state);

// The notice area: div.notice with the text, one button per action and a close button;
// nothing while no notice shows.
Element NoticeArea(Scope& cx, Cell<std::optional<Notice>> notice);

}  // namespace quillmoor
