#pragma once

// A Host without a window, for tests of views. It keeps a copy of the page's tree, built
// by applying the runtime's batches exactly as resources/runtime.js does, runs posted work
// when asked, and acts like a user: clicks bubble up to the body and stop where the page
// would stop them; typing sends `input` events that carry the control's value.
//
//   HeadlessHost host;
//   Runtime runtime(host);
//   runtime.mount(Root);
//   host.run_until_idle();              // loads the page ("ready") and renders
//   host.click(".tab", "LinkedIn");     // the first `.tab` whose text is "LinkedIn"
//   host.input(".field input", "Hello");
//   EXPECT_EQ(host.text(".status-msg"), "Saved.");
//
// Selectors: a tag ("input"), classes (".a.b"), both ("button.tab"), and descendants
// ("ancestor descendant"). Acting on an element that no selector matches throws
// std::logic_error naming the selector, so the test fails with a readable message.
// Reading does not run pending work: acts run until idle at their end.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/host.h"
#include "ui/protocol.h"

namespace quillmoor {

class HeadlessHost : public Host {
 public:
  HeadlessHost();
  ~HeadlessHost() override;
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  // Host
  void post(std::function<void()> work) override;
  void send_to_page(std::string batch) override;
  void copy_text(std::string text) override;
  Cancel prefers_light_scheme(std::function<void(std::optional<bool>)> done) override;
  Cancel pick_folder(std::string title,
                     std::function<void(std::optional<std::string>)> done) override;
  Cancel when_page_fails(std::function<void()> done) override;
  Cancel start_timer(std::chrono::milliseconds delay, std::function<void()> fire) override;
  void set_served_folder(std::string folder) override { m_served_folder = std::move(folder); }

  // ----- the event loop

  // Runs posted work until none is left. The first call loads the page (it reports
  // "ready") unless `load_page_when_idle` was turned off.
  void run_until_idle();
  // Runs the oldest posted work item; false when there was none.
  bool run_one();
  bool load_page_when_idle = true;

  // ----- time (virtual: it moves only when a test says so)

  // Moves the clock on by `delay`: fires the timers that fall due, in the order of their
  // times, running posted work until idle after each; then runs until idle.
  void advance(std::chrono::milliseconds delay);
  std::chrono::milliseconds now() const { return m_now; }
  // Timers started and neither fired nor cancelled.
  std::size_t pending_timers() const;

  // ----- the page

  // Loads the page (again): the tree is emptied and the page reports "ready", as after a
  // reload following a crash of the web process. Runs until idle.
  void load();
  bool loaded() const { return m_loaded; }
  // The page's process ended so often that the window gives up on what it showed: the
  // views waiting in `when_page_fails` hear of it, then the page loads again.
  void fail_page();

  // ----- acting like a user (each runs until idle)

  void click(std::string_view selector, std::size_t index = 0);
  // The first element matching `selector` whose text is exactly `text`.
  void click(std::string_view selector, std::string_view text);
  // Replaces the control's value with `value` as one `input` event (a paste).
  void input(std::string_view selector, std::string_view value) { input(selector, 0, value); }
  void input(std::string_view selector, std::size_t index, std::string_view value);
  // Presses a keyboard shortcut the page forwards ("Ctrl+S").
  void key(std::string_view name);
  // Focuses the element and presses a key there ("ArrowDown"); the program hears of it
  // when the element listens for keys.
  void press(std::string_view selector, std::string_view name, std::size_t index = 0);
  // Reports that the element was scrolled, as the page does: `where` is "top height
  // name:px ..." (see Element::on_scroll). The headless page lays nothing out, so the
  // test says where the rows would be.
  void scroll(std::string_view selector, std::string_view where);
  // The same, but only queues the event: the program has not seen it until work runs.
  // Lets a test type faster than the program answers.
  void input_queued(std::string_view selector, std::string_view value);

  // ----- closing the window

  // The user closes the window: it closes at once unless the program gives reasons to ask,
  // in which case the question waits for `answer_close`. Runs until idle.
  void request_close();
  // Answers the waiting question, then closes the window unless the answer is Cancel or
  // the program keeps it open.
  // Throws std::logic_error when no question waits.
  void answer_close(CloseChoice choice);
  bool window_closed() const { return m_closed; }
  // The reasons of every question asked, oldest first.
  const std::vector<std::vector<std::string>>& close_questions() const { return m_close_questions; }
  bool close_question_open() const { return m_close_open; }

  // ----- reading the page

  std::string text(std::string_view selector, std::size_t index = 0) const;  // textContent
  std::vector<std::string> texts(std::string_view selector) const;
  std::string classes(std::string_view selector, std::size_t index = 0) const;
  std::optional<std::string> attr(std::string_view selector, std::string_view name,
                                  std::size_t index = 0) const;
  std::string value(std::string_view selector, std::size_t index = 0) const;
  bool disabled(std::string_view selector, std::size_t index = 0) const;
  std::string html(std::string_view selector,
                   std::size_t index = 0) const;  // inner HTML set by the program
  std::size_t count(std::string_view selector) const;
  // The body's class attribute; nothing while it has none.
  std::optional<std::string> body_class() const;
  // The runtime's id of the element, as page messages name it.
  NodeId id(std::string_view selector, std::size_t index = 0) const;
  bool exists(std::string_view selector) const { return count(selector) > 0; }
  // Whether the element has the focus: the program's last focus patch, or the last
  // element a key was pressed in.
  bool focused(std::string_view selector, std::size_t index = 0) const;
  // Whether the element is the last one the program scrolled into view.
  bool revealed(std::string_view selector, std::size_t index = 0) const;
  // The body's tree as HTML-like text (stylesheet text left out), for failure messages.
  std::string dump() const;

  // ----- what the program asked of the host

  // Every text put on the clipboard, oldest first.
  const std::vector<std::string>& copies() const { return m_copies; }
  const std::vector<std::string>& batches() const { return m_batches; }
  // The folder the page may load images from; empty while none is set.
  const std::string& served_folder() const { return m_served_folder; }

  struct Request {
    std::string argument;  // the dialog title; empty for a colour-scheme question
    bool cancelled = false;
    bool answered = false;
  };
  std::vector<Request> scheme_requests() const;
  std::vector<Request> folder_requests() const;
  // Answers the oldest request that is neither answered nor cancelled, then runs until
  // idle. Throws std::logic_error when there is none.
  void answer_prefers_light(std::optional<bool> light);
  void answer_pick_folder(std::optional<std::string> folder);
  // Completes request `index` whatever its state, even when cancelled: a late completion
  // that the program must drop. Runs until idle.
  void complete_prefers_light(std::size_t index, std::optional<bool> light);
  void complete_pick_folder(std::size_t index, std::optional<std::string> folder);

  struct DomNode;

 private:
  template <class T>
  struct Pending;

  DomNode* find(NodeId id) const;
  void apply(const Patch& patch);
  void forget(DomNode& node);
  void detach(DomNode& node);
  std::vector<DomNode*> query(std::string_view selector) const;
  DomNode& one(std::string_view selector, std::size_t index) const;
  void send_message(const PageMessage& message);
  void type_into(DomNode& node, std::string_view value);

  struct Timer {
    std::chrono::milliseconds due;
    std::uint64_t order;
    std::function<void()> fire;
  };
  std::vector<std::shared_ptr<Timer>> m_timers;
  std::chrono::milliseconds m_now{0};
  std::uint64_t m_timer_order = 0;

  std::mutex m_queue_mutex;
  std::deque<std::function<void()>> m_queue;

  std::unique_ptr<DomNode> m_body;
  std::unordered_map<NodeId, std::unique_ptr<DomNode>> m_nodes;
  bool m_loaded = false;
  bool m_painted = false;
  NodeId m_focused = 0;
  NodeId m_revealed = 0;
  Waiters m_page_failure_waiters;

  bool m_closed = false;
  bool m_close_open = false;
  std::vector<std::vector<std::string>> m_close_questions;

  std::vector<std::string> m_copies;
  std::string m_served_folder;
  std::vector<std::string> m_batches;
  std::vector<std::shared_ptr<Pending<std::optional<bool>>>> m_schemes;
  std::vector<std::shared_ptr<Pending<std::optional<std::string>>>> m_folders;
};

}  // namespace quillmoor
