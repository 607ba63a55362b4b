#pragma once

// The view runtime reaches the outside world only through a Host: the real window
// (src/platform) or the headless host of the tests.
//
// Page protocol (resources/runtime.js is the other end; ui/protocol.h has the format):
// - Page -> C++: one JSON text per message, through `on_page_message`:
//     {"type":"ready"}                      the page (re)loaded and can take patches
//     {"type":"event","node":N,"event":"click"|"input","value":"..."}
//     {"type":"painted"}                    the first complete screen was painted
//     {"type":"key","key":"Ctrl+S"}          a keyboard shortcut the page does not handle
// - C++ -> page: `send_to_page` hands one batch of patches (a JSON text made by the
//   runtime) to the page's `quillmoor.apply`. The runtime sends nothing before "ready",
//   and sends the whole tree again after every "ready" (a reload after a web-process
//   crash starts from an empty page).
// No operation takes script text: data reaches the page only as function arguments.
//
// When the page's process keeps dying, the host completes `when_page_fails` before it
// loads the page once more: the views then stop showing what may have killed it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/executor.h"
#include "core/task.h"

namespace quillmoor {

// The user's answer when asked whether to close the window with work in progress. Keep is
// nobody's answer: the program was told to quit (a signal) and closes without asking, so
// what is unsaved stays where the next start finds it, as drafts on disk.
enum class CloseChoice : std::uint8_t { SaveAll, Discard, Cancel, Keep };

class Host : public Executor {
 public:
  // Applies one batch of patches in the page.
  virtual void send_to_page(std::string batch) = 0;

  // Puts `text` on the system clipboard exactly as given (line ends included).
  // Fire-and-forget: a refused write goes unnoticed.
  virtual void copy_text(std::string text) = 0;

  // Asks the page whether the system prefers a light colour scheme. Completes with
  // nothing when the page gives no answer.
  virtual Cancel prefers_light_scheme(std::function<void(std::optional<bool>)> done) = 0;

  // Shows the native folder chooser without a nested loop; completes with the chosen
  // folder's path, or nothing when the user cancels.
  virtual Cancel pick_folder(std::string title,
                             std::function<void(std::optional<std::string>)> done) = 0;

  // Completes, once, when the page's process has ended so often that the page is loaded
  // again only after the views dropped what they showed; wait again for the next time.
  // A host whose page cannot fail never completes it.
  virtual Cancel when_page_fails(std::function<void()> done) {
    (void)done;
    return {};
  }

  // The project folder whose images the page may load: it serves image files from inside
  // this folder only, and nothing while it is empty. A host without a page served from
  // files has nothing to serve.
  virtual void set_served_folder(std::string folder) { (void)folder; }

  // Calls `fire` once on the UI thread after `delay`, unless cancelled first.
  virtual Cancel start_timer(std::chrono::milliseconds delay, std::function<void()> fire) = 0;

  // Set by the runtime: every message the page sends, on the UI thread.
  std::function<void(std::string_view message)> on_page_message;

  // Set by the runtime: asked on the UI thread when the user closes the window. Each
  // reason is a sentence saying what would be lost; with none the window closes at once.
  // Otherwise the host asks the user, in a dialog without a nested loop, to "Save all",
  // "Discard" or "Cancel", hands the answer to `on_close_answer`, then closes the window
  // unless the answer was Cancel or `on_close_answer` returned false.
  std::function<std::vector<std::string>()> close_reasons;
  std::function<bool(CloseChoice)> on_close_answer;
};

// The callers waiting for one event, each completed once when it happens; for hosts.
class Waiters {
 public:
  Cancel add(std::function<void()> done) {
    auto waiter = std::make_shared<std::function<void()>>(std::move(done));
    m_waiting.push_back(waiter);
    return [weak = std::weak_ptr(waiter)] {
      if (auto w = weak.lock()) *w = {};
    };
  }

  // Completes every waiter that was not cancelled. Those that start waiting meanwhile
  // wait for the next time.
  void complete_all() {
    for (const auto& waiter : std::exchange(m_waiting, {})) {
      if (auto done = std::exchange(*waiter, {})) done();
    }
  }

 private:
  std::vector<std::shared_ptr<std::function<void()>>> m_waiting;
};

}  // namespace quillmoor
