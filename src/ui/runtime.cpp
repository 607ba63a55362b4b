// The view runtime: mounted views and elements, cells and their readers, the render pass,
// the diff that turns two element trees into patches, and the page messages.

#include <fmt/core.h>
#include <spdlog/spdlog.h>
#include <algorithm>
#include <exception>
#include <list>
#include <unordered_map>

#include "ui/element_data.h"
#include "ui/protocol.h"
#include "ui/view.h"

namespace quillmoor {

namespace detail {

namespace {

void log_problem(std::string_view what) {
  spdlog::error("The view runtime: {}", what);
}

// Render and effect rounds of one flush. Views or effects that keep writing cells they read
// would otherwise loop for ever; past this the remaining work is dropped and logged.
constexpr int kMaxRounds = 100;

}  // namespace

// Something that re-runs when a cell it read changes: a view or an effect.
class Observer {
 public:
  Observer() = default;
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;
  virtual ~Observer() { forget_reads(); }

  virtual void invalidate() = 0;

  void read(const std::shared_ptr<CellBase>& slot) {
    if (slot->readers.insert(this).second) m_reads.push_back(slot);
  }
  void forget_reads() {
    for (auto& slot : m_reads) slot->readers.erase(this);
    m_reads.clear();
  }

  bool dirty = false;
  bool disposed = false;

 private:
  std::vector<std::shared_ptr<CellBase>> m_reads;
};

class EffectState final : public Observer, public std::enable_shared_from_this<EffectState> {
 public:
  EffectState(RuntimeImpl& rt, std::function<void()> f) : fn(std::move(f)), m_rt(rt) {}
  void invalidate() override;

  std::function<void()> fn;  // the latest one the view declared

 private:
  RuntimeImpl& m_rt;
};

struct Node;

class ViewState final : public Observer, public std::enable_shared_from_this<ViewState> {
 public:
  ViewState(RuntimeImpl& rt, Node& n, std::shared_ptr<ViewDesc> d, int view_depth)
      : node(&n), desc(std::move(d)), depth(view_depth), m_rt(rt) {}
  ~ViewState() override { dispose(); }

  void invalidate() override;
  void start_task(Task<void> task);
  // Ends the view's life: its tasks are destroyed at their awaits, its effects stop and its
  // cells die (handles elsewhere still read them; writes are ignored).
  void dispose();

  struct TaskSlot {
    Task<void> task;
    bool starting = true;  // inside Task::start: the slot must outlive that call
    bool finished = false;
  };

  Node* node;
  std::shared_ptr<ViewDesc> desc;
  int depth;
  std::optional<Scope> scope;
  std::vector<std::shared_ptr<CellBase>> cells;        // own cells, by call order
  std::vector<std::shared_ptr<CellBase>> loose_cells;  // made outside a render
  std::vector<std::shared_ptr<EffectState>> effects;   // by call order
  std::list<TaskSlot> tasks;
  std::size_t cell_cursor = 0;
  std::size_t effect_cursor = 0;
  bool rendering = false;

 private:
  RuntimeImpl& m_rt;
};

// A mounted node: an element or text node that exists in the page, or a view whose output
// is its `kids`.
struct Node {
  enum class Kind : std::uint8_t { Tag, Text, View, BodyClass };
  Kind kind = Kind::Tag;
  Node* parent = nullptr;  // the enclosing element or view; null at the top
  std::uint64_t pos = 0;   // position among its siblings, for children without a key
  std::shared_ptr<Element::Data> data;
  std::vector<std::unique_ptr<Node>> kids;

  // Elements and text nodes.
  NodeId id = 0;
  // Elements: the page's children as last sent, and the value the page holds as far as we
  // know (what we set, or what the user typed).
  std::vector<NodeId> dom_kids;
  std::string dom_value;
  std::uint64_t input_seq = 0;

  // Views.
  std::shared_ptr<ViewState> view;
};

using NodeList = std::vector<std::unique_ptr<Node>>;

class RuntimeImpl {
 public:
  RuntimeImpl(Runtime& owner, Host& host) : m_owner(owner), m_host(host) {
    m_host.on_page_message = [this](std::string_view message) { on_message(message); };
  }
  ~RuntimeImpl() {
    m_host.on_page_message = nullptr;
    for (auto& n : m_top) unmount(*n, false);
    m_top.clear();
  }

  Host& host() { return m_host; }
  Observer* current() const { return m_current; }
  const RuntimeStats& stats() const { return m_stats; }

  void mount(Element (*root)(Scope&)) {
    m_root = root;
    for (auto& n : m_top) unmount(*n, false);
    m_top.clear();
    if (m_ready) show_page();
  }

  void queue_view(std::weak_ptr<ViewState> v) {
    m_dirty_views.push_back(std::move(v));
    schedule();
  }
  void queue_effect(std::weak_ptr<EffectState> e) {
    m_dirty_effects.push_back(std::move(e));
    schedule();
  }

  // Sets the observer that reads subscribe, for the life of the guard.
  class CurrentGuard {
   public:
    CurrentGuard(RuntimeImpl& rt, Observer* o) : m_rt(rt), m_saved(rt.m_current) {
      rt.m_current = o;
    }
    ~CurrentGuard() { m_rt.m_current = m_saved; }
    CurrentGuard(const CurrentGuard&) = delete;
    CurrentGuard& operator=(const CurrentGuard&) = delete;

   private:
    RuntimeImpl& m_rt;
    Observer* m_saved;
  };

  // A cell made when no view could own it; see Scope::next_cell_slot.
  std::shared_ptr<CellBase> scratch;

 private:
  struct Item {
    const Element* element;
    std::uint64_t pos;
  };

  // ----- scheduling

  void schedule() {
    if (m_flushing || m_flush_posted) return;
    m_flush_posted = true;
    m_host.post([this, alive = std::weak_ptr<char>(m_alive)] {
      if (alive.expired()) return;
      m_flush_posted = false;
      flush();
      send();
    });
  }

  // Renders every dirty view and runs every due effect until nothing is left to do. Each
  // round renders the views dirty at its start (parents first) or, when none are, runs the
  // due effects; their writes feed the next round.
  void flush() {
    if (m_flushing) return;
    m_flushing = true;
    for (int round = 0; !m_dirty_views.empty() || !m_dirty_effects.empty(); ++round) {
      if (round == kMaxRounds) {
        log_problem(
            "views or effects keep changing the cells they read; the rest of this update is "
            "dropped");
        m_dirty_views.clear();
        m_dirty_effects.clear();
        break;
      }
      if (!m_dirty_views.empty()) {
        render_dirty_views();
      } else {
        run_dirty_effects();
      }
    }
    m_flushing = false;
  }

  void render_dirty_views() {
    std::vector<std::shared_ptr<ViewState>> due;
    for (auto& weak : std::exchange(m_dirty_views, {}))
      if (auto v = weak.lock(); v && v->dirty && !v->disposed) due.push_back(std::move(v));
    // Parents first: a parent's render that re-renders a child clears the child's mark.
    std::stable_sort(due.begin(), due.end(),
                     [](const auto& a, const auto& b) { return a->depth < b->depth; });
    for (auto& v : due)
      if (v->dirty && !v->disposed) rerender(*v->node);
  }

  void run_dirty_effects() {
    for (auto& weak : std::exchange(m_dirty_effects, {})) {
      auto e = weak.lock();
      if (!e || !e->dirty || e->disposed) continue;
      e->dirty = false;
      e->forget_reads();
      CurrentGuard guard(*this, e.get());
      guarded("an effect", [&] { e->fn(); });
    }
  }

  template <class F>
  void guarded(std::string_view what, F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      log_problem(fmt::format("{} failed: {}", what, e.what()));
    } catch (...) {
      log_problem(fmt::format("{} failed", what));
    }
  }

  void send() {
    if (m_ops.empty()) return;
    if (!m_ready) {
      m_ops.clear();
      return;
    }
    ++m_stats.batches;
    m_stats.patches += m_ops.size();
    auto batch = encode_batch(m_ops);
    m_ops.clear();
    m_host.send_to_page(std::move(batch));
  }

  // ----- page messages

  void on_message(std::string_view text) {
    auto message = decode_page_message(text);
    if (!message) return;
    switch (message->kind) {
      case PageMessage::Kind::Ready:
        m_ready = true;
        show_page();
        break;
      case PageMessage::Kind::Painted:
        if (!m_painted) {
          m_painted = true;
          if (m_owner.on_first_paint) guarded("on_first_paint", m_owner.on_first_paint);
        }
        break;
      case PageMessage::Kind::Event:
        dispatch(*message);
        break;
    }
  }

  // Runs the handler the event names, if the node is still in the tree and has one.
  void dispatch(const PageMessage& m) {
    auto it = m_nodes.find(m.node);
    if (it == m_nodes.end() || it->second->kind != Node::Kind::Tag) return;
    Node& n = *it->second;
    auto data = n.data;  // the handler stays alive whatever it does
    const auto& handler = data->handler(m.event);
    if (!handler) return;
    CurrentGuard guard(*this, nullptr);
    if (m.event == PageEvent::Input) {
      n.input_seq = std::max(n.input_seq, m.seq);
      n.dom_value = m.value;
    }
    guarded(m.event == PageEvent::Click ? "a click handler" : "an input handler",
            [&] { handler.run(m.value); });
  }

  // ----- mounting

  // Renders the root on the first "ready" after mount, brings the tree up to date and sends
  // all of it.
  void show_page() {
    if (m_root && m_top.empty()) mount_now();
    flush();
    send_snapshot();
  }

  void mount_now() {
    std::vector<Element> root{detail::make_view_element(std::make_shared<ViewDescOf<>>(m_root))};
    std::vector<Item> items;
    collect_items(root, items, false, 0);
    m_flushing = true;
    reconcile(nullptr, m_top, items);
    sync_dom(nullptr);
    m_flushing = false;
  }

  // The whole tree as a fresh page needs it, after every "ready".
  void send_snapshot() {
    m_ops.clear();
    m_ops.push_back(patch::Reset{});
    for (auto& n : m_top) emit_full(*n);
    m_body_kids.clear();
    append_kids(nullptr);
    send();
  }

  void emit_full(Node& n) {
    switch (n.kind) {
      case Node::Kind::Text:
        emit_text_node(n);
        break;
      case Node::Kind::Tag:
        emit_element(n);
        for (auto& k : n.kids) emit_full(*k);
        n.dom_kids.clear();
        append_kids(&n);
        break;
      case Node::Kind::View:
        for (auto& k : n.kids) emit_full(*k);
        break;
      case Node::Kind::BodyClass:
        m_ops.push_back(patch::SetBodyClass{n.data->text});
        break;
    }
  }

  void append_kids(Node* host) {
    auto& dom = host ? host->dom_kids : m_body_kids;
    collect_dom(host ? host->kids : m_top, dom);
    for (NodeId id : dom) m_ops.push_back(patch::Insert{host ? host->id : 0, id, 0});
  }

  // ----- the diff

  static void collect_items(const std::vector<Element>& kids, std::vector<Item>& out, bool nested,
                            std::uint64_t base) {
    for (std::size_t i = 0; i < kids.size(); ++i) {
      const auto& d = kids[i].m_data;
      if (!d || d->kind == Element::Data::Kind::Nothing) continue;
      // Children of a fragment get positions of their own, apart from the plain indexes.
      std::uint64_t pos =
          nested ? (std::uint64_t{1} << 63) | (base * 0x9E3779B97F4A7C15ull + i + 1) : i;
      if (d->kind == Element::Data::Kind::Fragment) {
        collect_items(d->kids, out, true, pos);
      } else {
        out.push_back({&kids[i], pos});
      }
    }
  }

  static Node::Kind node_kind(Element::Data::Kind k) {
    if (k == Element::Data::Kind::Text) return Node::Kind::Text;
    if (k == Element::Data::Kind::View) return Node::Kind::View;
    if (k == Element::Data::Kind::BodyClass) return Node::Kind::BodyClass;
    return Node::Kind::Tag;
  }

  static bool same_identity(const Node& n, const Item& item) {
    const auto& d = *item.element->m_data;
    if (n.kind != node_kind(d.kind) || n.data->keyed != d.keyed) return false;
    if (d.keyed ? n.data->key != d.key : n.pos != item.pos) return false;
    if (n.kind == Node::Kind::Tag) return n.data->tag == d.tag;
    if (n.kind == Node::Kind::View) return n.view->desc->fn == d.view->fn;
    return true;
  }

  static std::size_t identity_hash(const Element::Data& d, std::uint64_t pos) {
    return d.keyed ? std::hash<std::string>{}(d.key) * 31 + static_cast<std::size_t>(d.kind)
                   : std::hash<std::uint64_t>{}(pos);
  }

  // Matches the new children to the mounted ones (by key, else by kind and position),
  // unmounts what is left over, then updates the matches and mounts the rest, in order. A
  // view that leaves thus ends before one that replaces it starts.
  void reconcile(Node* owner, NodeList& list, const std::vector<Item>& items) {
    NodeList old = std::move(list);
    std::vector<std::size_t> match(items.size(), old.size());
    std::vector<char> used(old.size(), 0);
    std::unordered_multimap<std::size_t, std::size_t> index;
    bool indexed = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Item& item = items[i];
      if (i < old.size() && !used[i] && same_identity(*old[i], item)) {
        match[i] = i;
      } else {
        if (!indexed) {
          for (std::size_t j = 0; j < old.size(); ++j)
            index.emplace(identity_hash(*old[j]->data, old[j]->pos), j);
          indexed = true;
        }
        auto [a, b] = index.equal_range(identity_hash(*item.element->m_data, item.pos));
        for (; a != b; ++a)
          if (!used[a->second] && same_identity(*old[a->second], item)) {
            match[i] = a->second;
            break;
          }
      }
      if (match[i] < old.size()) used[match[i]] = 1;
    }
    for (std::size_t j = 0; j < old.size(); ++j)
      if (!used[j]) unmount(*old[j], true);

    list = NodeList();
    list.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (match[i] < old.size()) {
        list.push_back(std::move(old[match[i]]));
        list.back()->pos = items[i].pos;
        update(*list.back(), items[i]);
      } else {
        list.push_back(create(owner, items[i]));
      }
    }
  }

  std::unique_ptr<Node> create(Node* owner, const Item& item) {
    auto n = std::make_unique<Node>();
    n->parent = owner;
    n->pos = item.pos;
    n->data = item.element->m_data;
    n->kind = node_kind(n->data->kind);
    switch (n->kind) {
      case Node::Kind::Text:
        n->id = new_id(*n);
        emit_text_node(*n);
        break;
      case Node::Kind::Tag: {
        n->id = new_id(*n);
        emit_element(*n);
        reconcile_kids(*n);
        sync_dom(n.get());
        break;
      }
      case Node::Kind::View: {
        int depth = 0;
        for (Node* p = owner; p; p = p->parent)
          if (p->kind == Node::Kind::View) {
            depth = p->view->depth + 1;
            break;
          }
        n->view = std::make_shared<ViewState>(*this, *n, n->data->view, depth);
        n->view->scope.emplace(Scope(this, n->view));
        render_view(*n);
        break;
      }
      case Node::Kind::BodyClass:
        m_ops.push_back(patch::SetBodyClass{n->data->text});
        break;
    }
    return n;
  }

  NodeId new_id(Node& n) {
    NodeId id = m_next_id++;
    m_nodes.emplace(id, &n);
    return id;
  }

  void update(Node& n, const Item& item) {
    const auto& nd = item.element->m_data;
    switch (n.kind) {
      case Node::Kind::Text:
        if (n.data->text != nd->text) m_ops.push_back(patch::SetText{n.id, nd->text});
        n.data = nd;
        break;
      case Node::Kind::Tag:
        update_element(n, nd);
        break;
      case Node::Kind::View: {
        n.data = nd;
        auto& v = *n.view;
        if (v.dirty || !v.desc->same_props(*nd->view)) {
          v.desc = nd->view;
          render_view(n);
        }
        break;
      }
      case Node::Kind::BodyClass:
        if (n.data->text != nd->text) m_ops.push_back(patch::SetBodyClass{nd->text});
        n.data = nd;
        break;
    }
  }

  static const std::string* find_attr(const Element::Data& d, const std::string& name) {
    for (const auto& [k, v] : d.attrs)
      if (k == name) return &v;
    return nullptr;
  }

  void update_element(Node& n, const std::shared_ptr<Element::Data>& nd) {
    auto od = n.data;  // the previous description, kept until the end
    for (const auto& [name, value] : nd->attrs) {
      const auto* old = find_attr(*od, name);
      if (!old || *old != value) m_ops.push_back(patch::SetAttr{n.id, name, value});
    }
    for (const auto& [name, value] : od->attrs)
      if (!find_attr(*nd, name)) m_ops.push_back(patch::RemoveAttr{n.id, name});
    if (od->disabled != nd->disabled) m_ops.push_back(patch::SetDisabled{n.id, nd->disabled});
    if (nd->value && *nd->value != n.dom_value) emit_value(n, *nd->value);

    for (PageEvent event : kPageEvents) {
      const auto& was = od->handler(event);
      const auto& now = nd->handler(event);
      if (now && (!was || was.stops != now.stops)) {
        emit_listen(n.id, event, now.stops);
      } else if (was && !now) {
        m_ops.push_back(patch::Unlisten{n.id, event});
      }
    }

    n.data = nd;
    if (od->html && !nd->html) m_ops.push_back(patch::SetHtml{n.id, ""});
    reconcile_kids(n);
    sync_dom(&n);
    if (nd->html && (!od->html || *od->html != *nd->html))
      m_ops.push_back(patch::SetHtml{n.id, *nd->html});
  }

  // An element's children; one that sets inner HTML has none of its own.
  void reconcile_kids(Node& n) {
    std::vector<Item> items;
    if (!n.data->html) collect_items(n.data->kids, items, false, 0);
    reconcile(&n, n.kids, items);
  }

  void emit_text_node(Node& n) { m_ops.push_back(patch::CreateText{n.id, n.data->text}); }

  // Creates an element with its attributes, properties and listeners, as for a page that
  // has never seen it.
  void emit_element(Node& n) {
    const auto& d = *n.data;
    m_ops.push_back(patch::CreateElement{n.id, d.tag});
    for (const auto& [name, value] : d.attrs) m_ops.push_back(patch::SetAttr{n.id, name, value});
    if (d.disabled) m_ops.push_back(patch::SetDisabled{n.id, true});
    n.input_seq = 0;
    n.dom_value.clear();
    if (d.value) emit_value(n, *d.value);
    for (PageEvent event : kPageEvents)
      if (const auto& h = d.handler(event)) emit_listen(n.id, event, h.stops);
    if (d.html) m_ops.push_back(patch::SetHtml{n.id, *d.html});
  }

  void emit_value(Node& n, const std::string& value) {
    m_ops.push_back(patch::SetValue{n.id, value, n.input_seq});
    n.dom_value = value;
  }

  void emit_listen(NodeId id, PageEvent event, bool stop) {
    m_ops.push_back(patch::Listen{id, event, stop});
  }

  static void collect_dom(const NodeList& list, std::vector<NodeId>& out) {
    for (const auto& n : list) {
      if (n->kind == Node::Kind::View) {
        collect_dom(n->kids, out);
      } else if (n->kind != Node::Kind::BodyClass) {
        out.push_back(n->id);
      }
    }
  }

  // Brings the page's children of `host` (null: the body) in line with the mounted tree,
  // moving as few nodes as possible: those on a longest increasing run of old positions
  // stay where they are.
  void sync_dom(Node* host) {
    auto& before = host ? host->dom_kids : m_body_kids;
    std::vector<NodeId> now;
    now.reserve(before.size());
    collect_dom(host ? host->kids : m_top, now);
    if (now == before) return;
    NodeId parent = host ? host->id : 0;

    std::unordered_map<NodeId, std::size_t> old_index;
    std::size_t kept = 0;
    for (NodeId id : before)
      if (m_nodes.contains(id)) old_index.emplace(id, kept++);
    std::vector<std::ptrdiff_t> old_pos(now.size(), -1);
    for (std::size_t i = 0; i < now.size(); ++i)
      if (auto it = old_index.find(now[i]); it != old_index.end())
        old_pos[i] = static_cast<std::ptrdiff_t>(it->second);
    auto stays = longest_increasing(old_pos);

    for (std::size_t i = now.size(); i-- > 0;) {
      if (stays[i]) continue;
      NodeId next = i + 1 < now.size() ? now[i + 1] : 0;
      m_ops.push_back(patch::Insert{parent, now[i], next});
    }
    before = std::move(now);
  }

  // Marks the entries (>= 0) that form one longest strictly increasing subsequence.
  static std::vector<char> longest_increasing(const std::vector<std::ptrdiff_t>& seq) {
    std::vector<std::size_t> tails;  // index into seq of the smallest tail of each length
    std::vector<std::ptrdiff_t> prev(seq.size(), -1);
    for (std::size_t i = 0; i < seq.size(); ++i) {
      if (seq[i] < 0) continue;
      auto it = std::lower_bound(tails.begin(), tails.end(), seq[i],
                                 [&](std::size_t t, std::ptrdiff_t v) { return seq[t] < v; });
      if (it != tails.begin()) prev[i] = static_cast<std::ptrdiff_t>(*(it - 1));
      if (it == tails.end()) {
        tails.push_back(i);
      } else {
        *it = i;
      }
    }
    std::vector<char> marks(seq.size(), 0);
    for (auto i = tails.empty() ? -1 : static_cast<std::ptrdiff_t>(tails.back()); i >= 0;
         i = prev[i])
      marks[i] = 1;
    return marks;
  }

  void render_view(Node& n) {
    auto& v = *n.view;
    v.dirty = false;
    v.forget_reads();
    v.cell_cursor = 0;
    v.effect_cursor = 0;
    ++m_stats.renders;
    std::vector<Element> out(1);
    bool ok = false;
    {
      CurrentGuard guard(*this, &v);
      v.rendering = true;
      guarded("a view", [&] {
        out[0] = v.desc->render(*v.scope);
        ok = true;
      });
      v.rendering = false;
    }
    if (!ok) return;  // keep showing what it showed before
    std::vector<Item> items;
    collect_items(out, items, false, 0);
    reconcile(&n, n.kids, items);
  }

  // Re-renders a view on its own (not from its parent's render): when its top-level nodes
  // changed, its element parent's children are brought in line.
  void rerender(Node& n) {
    std::vector<NodeId> before;
    collect_dom(n.kids, before);
    render_view(n);
    std::vector<NodeId> after;
    collect_dom(n.kids, after);
    if (before == after) return;
    Node* host = n.parent;
    while (host && host->kind != Node::Kind::Tag) host = host->parent;
    sync_dom(host);
  }

  void unmount(Node& n, bool remove_from_page) {
    switch (n.kind) {
      case Node::Kind::Text:
      case Node::Kind::Tag:
        if (remove_from_page) m_ops.push_back(patch::Remove{n.id});
        m_nodes.erase(n.id);
        for (auto& k : n.kids) unmount(*k, false);
        break;
      case Node::Kind::View:
        for (auto& k : n.kids) unmount(*k, remove_from_page);
        n.view->dispose();
        break;
      case Node::Kind::BodyClass:
        // Whether or not its parent leaves the page, the body stays.
        m_ops.push_back(patch::SetBodyClass{""});
        break;
    }
  }

  Runtime& m_owner;
  Host& m_host;
  std::shared_ptr<char> m_alive = std::make_shared<char>();
  Element (*m_root)(Scope&) = nullptr;
  NodeList m_top;
  std::vector<NodeId> m_body_kids;
  std::unordered_map<NodeId, Node*> m_nodes;
  NodeId m_next_id = 1;
  std::vector<Patch> m_ops;
  Observer* m_current = nullptr;
  std::vector<std::weak_ptr<ViewState>> m_dirty_views;
  std::vector<std::weak_ptr<EffectState>> m_dirty_effects;
  bool m_flush_posted = false;
  bool m_flushing = false;
  bool m_ready = false;
  bool m_painted = false;
  RuntimeStats m_stats;
};

void EffectState::invalidate() {
  if (dirty || disposed) return;
  dirty = true;
  m_rt.queue_effect(weak_from_this());
}

void ViewState::invalidate() {
  if (dirty || disposed) return;
  dirty = true;
  m_rt.queue_view(weak_from_this());
}

void ViewState::start_task(Task<void> task) {
  auto it = tasks.insert(tasks.end(), TaskSlot{std::move(task)});
  RuntimeImpl::CurrentGuard guard(m_rt, nullptr);
  it->task.start([this, it] {
    try {
      it->task.rethrow_if_failed();
    } catch (const std::exception& e) {
      log_problem(fmt::format("a task failed: {}", e.what()));
    } catch (...) {
      log_problem("a task failed");
    }
    it->finished = true;
    // Dropping the finished task destroys its frame, which is suspended at its end.
    if (!it->starting) tasks.erase(it);
  });
  it->starting = false;
  if (it->finished) tasks.erase(it);
}

void ViewState::dispose() {
  if (disposed) return;
  disposed = true;
  dirty = false;
  forget_reads();
  tasks.clear();
  for (auto& e : effects) {
    e->disposed = true;
    e->forget_reads();
  }
  effects.clear();
  for (auto& c : cells)
    if (c) c->runtime = nullptr;
  for (auto& c : loose_cells) c->runtime = nullptr;
  cells.clear();
  loose_cells.clear();
}

void track(const std::shared_ptr<CellBase>& slot) {
  if (!slot || !slot->runtime) return;
  if (auto* o = slot->runtime->current()) o->read(slot);
}

void notify(CellBase& slot) {
  if (!slot.runtime || slot.readers.empty()) return;
  // Invalidating only queues work; the reader set does not change under us.
  for (auto* reader : slot.readers) reader->invalidate();
}

}  // namespace detail

// ----- Scope

std::shared_ptr<detail::CellBase>& Scope::next_cell_slot(const void* type) {
  auto v = m_view.lock();
  if (!v || !v->rendering) {
    m_runtime->scratch.reset();
    return m_runtime->scratch;
  }
  if (v->cell_cursor == v->cells.size()) v->cells.emplace_back();
  auto& slot = v->cells[v->cell_cursor++];
  if (slot && slot->type != type) {
    detail::log_problem("a view asked for own cells of other types than on its first render");
    slot->runtime = nullptr;
    slot.reset();
  }
  return slot;
}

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
  if (v->effect_cursor == v->effects.size()) {
    auto e = std::make_shared<detail::EffectState>(*m_runtime, std::move(fn));
    v->effects.push_back(e);
    e->invalidate();  // its first run, after this render pass
  } else {
    v->effects[v->effect_cursor]->fn = std::move(fn);
  }
  ++v->effect_cursor;
}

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

Runtime::~Runtime() = default;

void Runtime::mount(Element (*root)(Scope&)) {
  m_impl->mount(root);
}

RuntimeStats Runtime::stats() const {
  return m_impl->stats();
}

}  // namespace quillmoor
