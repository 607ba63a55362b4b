// The view runtime: the page's messages, and the two parts it joins: the scheduler (cells,
// dirty views and effects, the flush) and the reconciler (the mounted tree and its patches).

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/element_data.h"
#include "ui/protocol.h"
#include "ui/reconciler.h"
#include "ui/scheduler.h"
#include "ui/view.h"

namespace quillmoor {

namespace detail {

class RuntimeImpl {
 public:
  RuntimeImpl(Runtime& owner, Host& host) : m_owner(owner), m_host(host) {
    m_host.on_page_message = [this](std::string_view message) { on_message(message); };
    m_host.close_reasons = [this] { return close_reasons(); };
    m_host.on_close_answer = [this](CloseChoice choice) { return answer_close(choice); };
  }
  ~RuntimeImpl() {
    m_host.on_page_message = nullptr;
    m_host.close_reasons = nullptr;
    m_host.on_close_answer = nullptr;
  }
  RuntimeImpl(const RuntimeImpl&) = delete;
  RuntimeImpl& operator=(const RuntimeImpl&) = delete;

  Host& host() { return m_host; }
  Scheduler& scheduler() { return m_scheduler; }
  Observer* current() const { return m_scheduler.current(); }
  RuntimeStats stats() const {
    return {.renders = m_tree.renders(), .batches = m_batches, .patches = m_patches};
  }

  // Keeps the factory because the root may have to wait for the page's ready message. Clearing
  // ends the views of an earlier root and leaves the tree empty, which is what makes show_page
  // mount the new one.
  void mount(std::function<Element()> make_root) {
    m_root = std::move(make_root);
    m_tree.clear();
    if (m_ready) show_page();
  }

  // A cell made when no view could own it; see Scope::next_cell_slot.
  std::shared_ptr<CellBase> scratch;

  struct KeyHook {
    std::string key;
    std::function<void()> handler;
  };
  void add_key(std::shared_ptr<KeyHook> hook) { add_hook(m_keys, std::move(hook)); }
  void add_close_guard(std::shared_ptr<CloseGuard> guard) {
    add_hook(m_close_guards, std::move(guard));
  }

 private:
  void send() {
    if (!m_tree.has_patches()) return;
    // Taken even when the page is not ready, which discards them; show_page sends the whole tree
    // later.
    auto patches = m_tree.take_patches();
    if (!m_ready) return;
    ++m_batches;
    m_patches += patches.size();
    m_host.send_to_page(encode_batch(patches));
  }

  void on_message(std::string_view text) {
    auto message = decode_page_message(text);
    if (!message) return;
    switch (message->kind) {
      case PageMessage::Kind::Ready:
        m_ready = true;
        show_page();
        break;
      case PageMessage::Kind::Painted:
        // Not reset by a later ready message, so a reloaded page does not report a first paint
        // again.
        if (!m_painted) {
          m_painted = true;
          if (m_owner.on_first_paint) guarded("on_first_paint", m_owner.on_first_paint);
        }
        break;
      case PageMessage::Kind::Event:
        dispatch(*message);
        break;
      case PageMessage::Kind::Key:
        for (const auto& hook : live(m_keys))
          if (hook->key == message->value) run_outside_views("a shortcut handler", hook->handler);
        break;
    }
  }

  // Holds one reason for each guard that objects; empty when none does.
  std::vector<std::string> close_reasons() {
    std::vector<std::string> reasons;
    for (const auto& guard : live(m_close_guards)) {
      std::optional<std::string> reason;
      run_outside_views("a close guard", [&] {
        if (guard->reason) reason = guard->reason();
      });
      if (reason) reasons.push_back(std::move(*reason));
    }
    return reasons;
  }

  // Every guard hears the answer; the window may close when none of them keeps it open.
  bool answer_close(CloseChoice choice) {
    bool may_close = true;
    for (const auto& guard : live(m_close_guards))
      run_outside_views("a close guard", [&] {
        if (guard->on_answer && !guard->on_answer(choice)) may_close = false;
      });
    return may_close;
  }

  // With no current observer, track subscribes nobody to the cells the callback reads.
  template <class F>
  void run_outside_views(std::string_view what, F&& f) {
    Scheduler::CurrentGuard guard(m_scheduler, nullptr);
    guarded(what, std::forward<F>(f));
  }

  // Hooks are owned by the views that declared them; expired ones are dropped on the way.
  template <class T>
  static void add_hook(std::vector<std::weak_ptr<T>>& hooks, std::shared_ptr<T> hook) {
    std::erase_if(hooks, [](const auto& weak) { return weak.expired(); });
    hooks.push_back(std::move(hook));
  }
  // Callers loop over these strong references, so a handler may add hooks or end its own view
  // without upsetting the loop.
  template <class T>
  static std::vector<std::shared_ptr<T>> live(const std::vector<std::weak_ptr<T>>& hooks) {
    std::vector<std::shared_ptr<T>> out;
    for (const auto& weak : hooks)
      if (auto hook = weak.lock()) out.push_back(std::move(hook));
    return out;
  }

  static std::string_view handler_name(PageEvent event) {
    switch (event) {
      case PageEvent::Input:
        return "an input handler";
      case PageEvent::Key:
        return "a key handler";
      case PageEvent::Scroll:
        return "a scroll handler";
      case PageEvent::Click:
        break;
    }
    return "a click handler";
  }

  // Runs the handler the event names, if the node is still in the tree and has one.
  void dispatch(const PageMessage& m) {
    // The node may have been unmounted while the event was under way; the event is then dropped.
    Node* n = m_tree.find(m.node);
    if (!n || n->kind != Node::Kind::Tag) return;
    auto data = n->data;  // the handler stays alive whatever it does
    const auto& handler = data->handler(m.event);
    if (!handler) return;
    Scheduler::CurrentGuard guard(m_scheduler, nullptr);
    // Noted before the handler runs, so the next render is compared with what was typed: if "7a"
    // comes in and the view then gives "7", update_element sends the "7".
    if (m.event == PageEvent::Input) {
      n->input_seq = std::max(n->input_seq, m.seq);
      n->dom_value = m.value;
    }
    guarded(handler_name(m.event), [&] { handler.run(m.value); });
  }

  // Renders the root on the first "ready" after mount, brings the tree up to date and sends
  // all of it, as a page that was (re)loaded needs it.
  void show_page() {
    // On a reload the tree is still there, so the root is not built again and its cells keep their
    // values.
    if (m_root && m_tree.empty()) m_tree.mount(m_root());
    // Dirty views and effects settle first, so the snapshot includes their results. A direct flush
    // does not call the scheduler's send callback, hence the send below.
    m_scheduler.flush();
    m_tree.snapshot();
    send();
  }

  Runtime& m_owner;
  Host& m_host;
  // Declared before m_tree and so destroyed after it: clearing the tree disposes views that refer
  // to the scheduler.
  Scheduler m_scheduler{m_host, [this](ViewState& v) { m_tree.rerender(v); }, [this] { send(); }};
  Reconciler m_tree{m_scheduler, this};
  std::function<Element()> m_root;
  std::vector<std::weak_ptr<KeyHook>> m_keys;
  std::vector<std::weak_ptr<CloseGuard>> m_close_guards;
  bool m_ready = false;
  bool m_painted = false;
  std::uint64_t m_batches = 0;
  std::uint64_t m_patches = 0;
};

// Subscribes the view or effect now running to the cell. In event handlers current() is null, and
// a read leaves no subscription.
void track(const std::shared_ptr<CellBase>& slot) {
  if (!slot || !slot->runtime) return;
  if (auto* o = slot->runtime->current()) o->read(slot);
}

// A disposed view's cells have a null runtime, so writing them wakes nobody.
void notify(CellBase& slot) {
  if (!slot.runtime || slot.readers.empty()) return;
  // Invalidating only queues work; the reader set does not change under us.
  for (auto* reader : slot.readers) reader->invalidate();
}

}  // namespace detail

// ----- Scope

std::shared_ptr<detail::CellBase>& Scope::next_cell_slot(const void* type) {
  // Slots are matched by call order, so a view has to ask for its cells in the same order on each
  // render.
  auto v = m_view.lock();
  if (!v || !v->rendering) {
    // Outside a render there is no slot to come back to. The shared scratch slot is emptied, so
    // the next such call also drops the cell left in it.
    m_runtime->scratch.reset();
    return m_runtime->scratch;
  }
  if (v->cell_cursor == v->cells.size()) v->cells.emplace_back();
  auto& slot = v->cells[v->cell_cursor++];
  // If the first slot held an int and a string is now asked for, the old cell is cut off from the
  // runtime and an empty slot returned, so the value is not carried over.
  if (slot && slot->type != type) {
    detail::log_problem("a view asked for own cells of other types than on its first render");
    slot->runtime = nullptr;
    slot.reset();
  }
  return slot;
}

// A cell made during a render already sits in v->cells. One made later, say in a handler, is kept
// in loose_cells until dispose.
void Scope::adopt_cell(const std::shared_ptr<detail::CellBase>& slot) {
  auto v = m_view.lock();
  if (!v || v->disposed) {
    slot->runtime = nullptr;
  } else if (!v->rendering) {
    v->loose_cells.push_back(slot);
  }
}

void Scope::effect(std::function<void()> fn) {
  auto v = m_view.lock();
  if (!v || !v->rendering) {
    detail::log_problem("an effect can only be declared while its view renders");
    return;
  }
  // Effects too are matched by call order. Only a new one is queued here; a later render just
  // swaps in the fresh function, which runs once a cell the effect read has changed.
  if (v->effect_cursor == v->effects.size()) {
    auto e = std::make_shared<detail::EffectState>(m_runtime->scheduler(), std::move(fn));
    v->effects.push_back(e);
    e->invalidate();  // its first run, after this render pass
  } else {
    v->effects[v->effect_cursor]->fn = std::move(fn);
  }
  ++v->effect_cursor;
}

namespace {
// The view of a scope while it renders, or nothing (with a logged problem) when a hook is
// declared outside a render.
std::shared_ptr<detail::ViewState> rendering_view(const std::weak_ptr<detail::ViewState>& view,
                                                  std::string_view what) {
  auto v = view.lock();
  if (v && v->rendering && !v->disposed) return v;
  detail::log_problem(std::string(what) + " can only be declared while its view renders");
  return nullptr;
}
}  // namespace

void Scope::on_key(std::string key, std::function<void()> handler) {
  auto v = rendering_view(m_view, "a shortcut");
  if (!v) return;
  auto hook = std::make_shared<detail::RuntimeImpl::KeyHook>(
      detail::RuntimeImpl::KeyHook{std::move(key), std::move(handler)});
  // The view owns the hook and the runtime holds it weakly. Each render clears page_hooks, so a
  // shortcut not declared again stops working.
  v->page_hooks.push_back(hook);
  m_runtime->add_key(std::move(hook));
}

void Scope::guard_close(CloseGuard guard) {
  auto v = rendering_view(m_view, "a close guard");
  if (!v) return;
  auto hook = std::make_shared<CloseGuard>(std::move(guard));
  v->page_hooks.push_back(hook);
  m_runtime->add_close_guard(std::move(hook));
}

// The view owns the task and dispose drops it, so it does not outlive the view. An empty task, or
// one for a view already gone, is not started.
void Scope::spawn(Task<void> task) {
  auto v = m_view.lock();
  if (!v || v->disposed || !task.valid()) return;
  v->start_task(std::move(task));
}

Host& Scope::host() {
  return m_runtime->host();
}

// ----- Runtime

Runtime::Runtime(Host& host) : m_impl(std::make_unique<detail::RuntimeImpl>(*this, host)) {}

// Defined here because the unique_ptr can only delete RuntimeImpl where that type is complete.
Runtime::~Runtime() = default;

// The lambda only makes a description of the view; `root` itself is called when the reconciler
// renders it.
void Runtime::mount(Element (*root)(Scope&)) {
  mount_root([root] { return view(root); });
}

void Runtime::mount_root(std::function<Element()> make_root) {
  m_impl->mount(std::move(make_root));
}

RuntimeStats Runtime::stats() const {
  return m_impl->stats();
}

}  // namespace quillmoor
