#pragma once

// The view runtime as the views see it. A view is a function
//
//   Element PostList(Scope& cx, Cell<AppConfig> config, Cell<ProjectPosts> posts, ...);
//
// that reads cells, creates its own cells with `cx.cell(...)` (created on its first
// render, the same cell on every later render, gone when the view leaves the tree) and
// returns a tree of elements. Children that are views are placed with `view(Fn, props...)`;
// a child re-renders only when its props changed (==, cells by identity) or a cell it read
// changed. Identity of a child view is its function + position among its siblings (+ key).
//
// The templates are defined at the end of this file; everything else lives in runtime.cpp
// (page messages), scheduler.cpp (cells' readers, the flush, effects and tasks),
// reconciler.cpp (the mounted tree and its patches) and element.cpp.

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/task.h"
#include "ui/host.h"

namespace quillmoor {

class Runtime;
class Scope;
class Element;

namespace detail {
struct CellBase;
struct ViewDesc;
class ViewState;
class RuntimeImpl;
}  // namespace detail

// A handle to a value owned by the runtime. Copies share the value. `get` subscribes the
// view or effect that is running; `peek` does not (use it in handlers and tasks). `set`
// stores and re-renders every reader (batched); setting an equal value notifies nobody.
// A handle that outlives the view owning its cell still reads the last value; writes
// through it are ignored. A default-constructed handle names no cell: it reads as T{} and
// ignores writes.
template <class T>
class Cell {
 public:
  Cell() = default;
  const T& get() const;
  const T& peek() const;
  void set(T value) const;
  // Changes the value in place, then notifies the readers (like a write of a new value).
  template <class F>
  void update(F&& change) const;

  bool operator==(const Cell& other) const { return m_slot == other.m_slot; }

 private:
  friend class Scope;
  friend class Runtime;
  std::shared_ptr<detail::CellBase> m_slot;
};

// One node of the rendered tree: an HTML element, a text node, or a child view.
class Element {
 public:
  // Renders nothing, like `nothing()`.
  Element() = default;
  // `tag_and_classes` is "div", "div.panel.panel-left" ("panel panel-left" as class).
  explicit Element(std::string_view tag_and_classes);

  Element&& cls(std::string class_string) &&;  // the whole class attribute
  Element&& attr(std::string name,
                 std::string value) &&;  // title, type, placeholder, rows, spellcheck
  Element&& value(std::string v) &&;     // the `value` property of input/textarea
  Element&& disabled(bool d) &&;
  Element&& style(std::string inline_style) &&;
  Element&& html(std::string inner_html) &&;  // only the Markdown preview uses this
  // Inner HTML in blocks (the Markdown preview's top-level blocks): after the first render
  // only the blocks that changed are sent, and the page parses and sanitizes each block
  // on its own, so every block must be markup that is complete by itself.
  Element&& html_blocks(std::vector<std::string> blocks) &&;
  Element&& key(std::string k) &&;
  Element&& children(std::vector<Element> kids) &&;
  Element&& text(std::string t) &&;  // a single text child

  // Click handlers. `on_click_stop` also stops the click in the page before it reaches
  // any ancestor (a row's button must not select the row).
  Element&& on_click(std::function<void()> handler) &&;
  Element&& on_click_stop(std::function<void()> handler) &&;
  // Input handlers receive the control's current value, on every `input` event.
  Element&& on_input(std::function<void(const std::string&)> handler) &&;
  // Key handlers receive the name of a key pressed while this element itself has the
  // focus ("ArrowUp", "ArrowDown", "Enter", "Escape": the page's list in
  // resources/runtime.js). The page then skips its own default for that key.
  Element&& on_key(std::function<void(const std::string& key)> handler) &&;
  // Scroll handlers hear where a scrolling element is: "top height name:px ...", its
  // scroll offset and box height in pixels, then the mean height of its children of each
  // `data-row` name. The page reports on scrolling, resizing and after each batch that
  // changed any of it.
  Element&& on_scroll(std::function<void(const std::string& where)> handler) &&;

  // Gives the element the keyboard focus when it appears with a nonzero `request`, and
  // again each time a render passes another nonzero value (a counter the view bumps).
  Element&& focus(std::uint64_t request) &&;
  // Scrolls the element into view, as little as needed, when it appears with `on` true
  // or when `on` turns true (the row a keyboard moves to).
  Element&& reveal(bool on) &&;

  // Implementation data follows (owned by the runtime; see ui/element_data.h).
  struct Data;
  std::shared_ptr<Data> m_data;

  explicit Element(std::shared_ptr<Data> data) : m_data(std::move(data)) {}

 private:
  Data& data();
};

// A text node.
Element text(std::string t);

// Shorthands: tag with classes, and either children or one text.
Element el(std::string_view tag_and_classes, std::vector<Element> kids = {});
Element el(std::string_view tag_and_classes, std::string text);
inline Element div(std::string_view sel, std::vector<Element> kids = {}) {
  return el("div" + std::string(sel), std::move(kids));
}
inline Element div(std::string_view sel, std::string t) {
  return el("div" + std::string(sel), std::move(t));
}
inline Element span(std::string_view sel, std::string t) {
  return el("span" + std::string(sel), std::move(t));
}
inline Element p(std::string_view sel, std::string t) {
  return el("p" + std::string(sel), std::move(t));
}
inline Element button(std::string_view sel, std::string t) {
  return el("button" + std::string(sel), std::move(t));
}

// An absent element (renders nothing); handy inside a children list.
Element nothing();

// Several siblings in place of one element: a view that renders two top-level nodes
// returns a fragment. Its children take part in their parent's list as if written there.
Element fragment(std::vector<Element> kids);

// Gives the page's body the class `classes` for as long as this element stays in the tree;
// renders no node. When it leaves, the body has no class again. A tree holds at most one.
Element body_class(std::string classes);

// What a view has in progress that closing the window would lose (unsaved drafts, a
// generation still running). `reason` says so in a sentence, or gives nothing while there
// is nothing to lose; `on_answer` receives the user's choice before the window closes
// (SaveAll, Discard) or stays open (Cancel), and returns false when what it did leaves
// something that keeps the window open (a save that could not be made safely).
struct CloseGuard {
  std::function<std::optional<std::string>()> reason;
  std::function<bool(CloseChoice)> on_answer;
};

// The view currently rendering. The runtime keeps one Scope per mounted view for its whole
// life, so handlers and tasks of that view may capture it by reference or by copy.
class Scope {
 public:
  // An own cell; `initial` is used on the first render only.
  template <class T>
  Cell<T> cell(T initial);
  // A string literal makes a text cell, not a cell of pointers.
  Cell<std::string> cell(const char* initial) { return cell(std::string(initial)); }
  // An own cell whose first value is `make()`, called on the first render only (for an
  // initial value that is costly or reads a file).
  template <class F>
  Cell<std::invoke_result_t<F&>> cell_from(F make);

  // Runs `fn` after this view's first render and again after any cell it read changes.
  void effect(std::function<void()> fn);

  // Page-wide hooks, declared while the view renders and replaced by the next render's
  // declarations; they end when the view leaves the tree.
  // Runs `handler` when the user presses the shortcut `key` ("Ctrl+S"), which must be in
  // the page's list of forwarded shortcuts (resources/runtime.js).
  void on_key(std::string key, std::function<void()> handler);
  // Asks `guard` whether the window may close when the user closes it.
  void guard_close(CloseGuard guard);

  // Starts a task owned by this view: destroyed at its current await when the view
  // leaves the tree.
  void spawn(Task<void> task);

  Host& host();

 private:
  friend class detail::ViewState;
  friend class detail::RuntimeImpl;
  Scope(detail::RuntimeImpl* runtime, std::weak_ptr<detail::ViewState> view)
      : m_runtime(runtime), m_view(std::move(view)) {}
  // The slot of the next own cell in call order; empty on the first render.
  std::shared_ptr<detail::CellBase>& next_cell_slot(const void* type);
  void adopt_cell(const std::shared_ptr<detail::CellBase>& slot);

  detail::RuntimeImpl* m_runtime;
  std::weak_ptr<detail::ViewState> m_view;
};

// A child view: `view(PostItem, post, config, ...)` with F = Element(Scope&, Props...).
template <class... Props>
Element view(Element (*fn)(Scope&, Props...), std::type_identity_t<Props>... props);

// What the runtime has done so far; for benchmarks and tests.
struct RuntimeStats {
  std::uint64_t renders = 0;  // view renders
  std::uint64_t batches = 0;  // batches sent to the page
  std::uint64_t patches = 0;  // patches in those batches
};

// The runtime: owns the tree of views mounted on a host. The host must outlive it.
class Runtime {
 public:
  explicit Runtime(Host& host);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Mounts a root view with no props. The view is first rendered when the page reports
  // "ready" (at once when it already has), so every script it starts finds the page.
  void mount(Element (*root)(Scope&));
  // Mounts a root view with props, `mount(RootView, services)`: how start-up hands the
  // views what they need without the runtime knowing its type.
  template <class... Props>
  void mount(Element (*root)(Scope&, Props...), std::type_identity_t<Props>... props);

  // Called once, when the page reports that the first complete screen was painted.
  std::function<void()> on_first_paint;

  RuntimeStats stats() const;

 private:
  void mount_root(std::function<Element()> make_root);

  std::unique_ptr<detail::RuntimeImpl> m_impl;
};

// ---------------------------------------------------------------------------------------
// Implementation of the templates above.

namespace detail {

// Whether a cell of type T gives up its value when its view leaves the tree instead of
// keeping the last one. A type opts in when its values may hold handlers that capture
// cells (a notice's actions, a running operation): a cell holding handles to itself would
// otherwise never be freed.
template <class T>
inline constexpr bool kReleasedWithItsView = false;

// A unique address per type, to check that a view asks for the same type of own cell at
// the same call position on every render.
template <class T>
inline const void* type_tag() {
  static const char tag = 0;
  return &tag;
}

class Observer;

// The shared part of every cell: who read it, and the runtime to tell when it changes.
// `runtime` is cleared when the owning view leaves the tree; the cell is dead from then on.
struct CellBase {
  explicit CellBase(RuntimeImpl* rt, const void* type_tag) : runtime(rt), type(type_tag) {}
  virtual ~CellBase() = default;
  CellBase(const CellBase&) = delete;
  CellBase& operator=(const CellBase&) = delete;

  // Called when the owning view leaves the tree: drops a value that may hold handles to
  // cells (see `kReleasedWithItsView`), so that no cycle of handles outlives the runtime.
  virtual void release() = 0;

  RuntimeImpl* runtime;
  const void* type;
  std::unordered_set<Observer*> readers;
};

template <class T>
struct CellSlot final : CellBase {
  CellSlot(RuntimeImpl* rt, T initial) : CellBase(rt, type_tag<T>()), value(std::move(initial)) {}
  void release() override {
    if constexpr (kReleasedWithItsView<T>) value = T{};
  }
  T value;
};

// Subscribes the view or effect that is running, if any, to `slot`.
void track(const std::shared_ptr<CellBase>& slot);
// Marks every reader of `slot` dirty and schedules one flush. Does nothing for a dead cell.
void notify(CellBase& slot);

template <class T>
bool same_value(const T& a, const T& b) {
  if constexpr (std::equality_comparable<T>) {
    return a == b;
  } else {
    return false;
  }
}

// A child view as placed by its parent: the function and a copy of the props.
struct ViewDesc {
  explicit ViewDesc(const void* f) : fn(f) {}
  virtual ~ViewDesc() = default;
  virtual bool same_props(const ViewDesc& other) const = 0;
  virtual Element render(Scope& cx) const = 0;
  const void* fn;
};

template <class... Props>
struct ViewDescOf final : ViewDesc {
  using Fn = Element (*)(Scope&, Props...);
  ViewDescOf(Fn f, std::decay_t<Props>... p)
      : ViewDesc(reinterpret_cast<const void*>(f)), function(f), props(std::move(p)...) {}

  bool same_props(const ViewDesc& other) const override {
    // Same function, hence same prop types.
    const auto& o = static_cast<const ViewDescOf&>(other);
    return std::apply(
        [&](const auto&... mine) {
          return std::apply(
              [&](const auto&... theirs) { return (same_value(mine, theirs) && ...); }, o.props);
        },
        props);
  }

  Element render(Scope& cx) const override {
    return std::apply([&](const auto&... p) { return function(cx, p...); }, props);
  }

  Fn function;
  std::tuple<std::decay_t<Props>...> props;
};

Element make_view_element(std::shared_ptr<ViewDesc> desc);

}  // namespace detail

template <class T>
const T& Cell<T>::get() const {
  detail::track(m_slot);
  return peek();
}

template <class T>
const T& Cell<T>::peek() const {
  if constexpr (std::is_default_constructible_v<T>) {
    // A default-constructed handle names no cell: it reads as an empty value.
    static const T empty{};
    if (!m_slot) return empty;
  }
  return static_cast<const detail::CellSlot<T>&>(*m_slot).value;
}

template <class T>
void Cell<T>::set(T value) const {
  if (!m_slot || !m_slot->runtime) return;
  auto& slot = static_cast<detail::CellSlot<T>&>(*m_slot);
  if (detail::same_value(slot.value, value)) return;
  slot.value = std::move(value);
  detail::notify(slot);
}

template <class T>
template <class F>
void Cell<T>::update(F&& change) const {
  if (!m_slot || !m_slot->runtime) return;
  auto& slot = static_cast<detail::CellSlot<T>&>(*m_slot);
  std::forward<F>(change)(slot.value);
  detail::notify(slot);
}

template <class T>
Cell<T> Scope::cell(T initial) {
  return cell_from([&initial]() -> T { return std::move(initial); });
}

template <class F>
Cell<std::invoke_result_t<F&>> Scope::cell_from(F make) {
  using T = std::invoke_result_t<F&>;
  auto& slot = next_cell_slot(detail::type_tag<T>());
  if (!slot) {
    slot = std::make_shared<detail::CellSlot<T>>(m_runtime, make());
    adopt_cell(slot);
  }
  Cell<T> c;
  c.m_slot = slot;
  return c;
}

template <class... Props>
Element view(Element (*fn)(Scope&, Props...), std::type_identity_t<Props>... props) {
  return detail::make_view_element(
      std::make_shared<detail::ViewDescOf<Props...>>(fn, std::move(props)...));
}

template <class... Props>
void Runtime::mount(Element (*root)(Scope&, Props...), std::type_identity_t<Props>... props) {
  mount_root([root, ... props = std::move(props)] { return view(root, props...); });
}

}  // namespace quillmoor
