#include "screens/ui_state_keeper.h"

#include <memory>
#include <utility>

#include "state/user/ui_state.h"
#include "ui/timer.h"

namespace quillmoor {
namespace {

// What the file holds, and whether a write waits for the end of a pause.
struct UiStateFile {
  const UserFolders* folders = nullptr;
  Cell<UiState> ui;
  UiState written;
  bool waiting = false;

  // Writes the state when it differs from the file's. One that cannot be written is tried
  // again after the next change.
  void store() {
    waiting = false;
    const UiState& now = ui.peek();
    if (now != written && save_ui_state(now, *folders)) written = now;
  }
};

// Stores the state when the task ends: after the pause, or earlier when the task is
// destroyed with its view.
struct StoreAtEnd {
  std::shared_ptr<UiStateFile> file;
  ~StoreAtEnd() { file->store(); }
};

Task<void> store_after_pause(Host& host, std::shared_ptr<UiStateFile> file) {
  const StoreAtEnd at_end{std::move(file)};
  co_await sleep_for(host, kUiStatePause);
}

}  // namespace

Element UiStateKeeper(Scope& cx, AppState state) {
  auto file = cx.cell_from([&state] {
    return std::make_shared<UiStateFile>(UiStateFile{
        .folders = &state.services->folders, .ui = state.ui, .written = state.ui.peek()});
  });
  cx.effect([&cx, ui = state.ui, file = file.peek()] {
    if (ui.get() == file->written || file->waiting) return;
    file->waiting = true;
    cx.spawn(store_after_pause(cx.host(), file));
  });
  return nothing();
}

}  // namespace quillmoor
