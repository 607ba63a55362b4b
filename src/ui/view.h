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
// Contract only: the runtime (runtime.cpp and friends) implements it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/task.h"
#include "ui/host.h"

namespace quillmoor {

class Runtime;
class Scope;

namespace detail {
struct CellBase;
}

// A handle to a value owned by the runtime. Copies share the value. `get` subscribes the
// view or effect that is running; `peek` does not (use it in handlers and tasks). `set`
// stores and re-renders every reader (batched); setting an equal value notifies nobody.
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
  // `tag_and_classes` is "div", "div.panel.panel-left" ("panel panel-left" as class).
  explicit Element(std::string_view tag_and_classes);

  Element&& cls(std::string class_string) &&;     // the whole class attribute
  Element&& attr(std::string name, std::string value) &&;  // title, type, placeholder, rows, spellcheck
  Element&& value(std::string v) &&;              // the `value` property of input/textarea
  Element&& disabled(bool d) &&;
  Element&& style(std::string inline_style) &&;
  Element&& html(std::string inner_html) &&;      // only the Markdown preview uses this
  Element&& key(std::string k) &&;
  Element&& children(std::vector<Element> kids) &&;
  Element&& text(std::string t) &&;               // a single text child

  // Click handlers. `on_click_stop` also stops the click in the page before it reaches
  // any ancestor (a row's button must not select the row).
  Element&& on_click(std::function<void()> handler) &&;
  Element&& on_click_stop(std::function<void()> handler) &&;
  // Input handlers receive the control's current value, on every `input` event.
  Element&& on_input(std::function<void(const std::string&)> handler) &&;

  // Implementation data follows (owned by the runtime).
  struct Data;
  std::shared_ptr<Data> m_data;
};

// A text node.
Element text(std::string t);

// Shorthands: tag with classes, and either children or one text.
Element el(std::string_view tag_and_classes, std::vector<Element> kids = {});
Element el(std::string_view tag_and_classes, std::string text);
inline Element div(std::string_view sel, std::vector<Element> kids = {}) { return el("div" + std::string(sel), std::move(kids)); }
inline Element div(std::string_view sel, std::string t) { return el("div" + std::string(sel), std::move(t)); }
inline Element span(std::string_view sel, std::string t) { return el("span" + std::string(sel), std::move(t)); }
inline Element p(std::string_view sel, std::string t) { return el("p" + std::string(sel), std::move(t)); }
inline Element button(std::string_view sel, std::string t) { return el("button" + std::string(sel), std::move(t)); }

// An absent element (renders nothing); handy inside a children list.
Element nothing();

// The view currently rendering.
class Scope {
 public:
  // An own cell; `initial` is used on the first render only.
  template <class T>
  Cell<T> cell(T initial);

  // Runs `fn` after this view's first render and again after any cell it read changes.
  void effect(std::function<void()> fn);

  // Starts a task owned by this view: destroyed at its current await when the view
  // leaves the tree.
  void spawn(Task<void> task);

  Host& host();
};

// A child view: `view(PostItem, post, config, ...)` with F = Element(Scope&, Props...).
template <class... Props>
Element view(Element (*fn)(Scope&, Props...), std::type_identity_t<Props>... props);

// The runtime: owns the tree of views mounted on a host.
class Runtime {
 public:
  explicit Runtime(Host& host);
  ~Runtime();
  // Mounts a root view with no props.
  void mount(Element (*root)(Scope&));
};

}  // namespace quillmoor
