/*
 * Turns freshly rendered element descriptions into patches for the page while keeping a tree of
 * mounted nodes that mirrors what the page shows. A render is flattened into items, matched
 * against the mounted children, and each item then updates its match or creates a new node,
 * recursing through elements and nested views. Creating a node only makes it detached; it reaches
 * the page when the children of its nearest element, or of the body, are synced, so that sync has
 * to follow reconciliation. Patches pile up in one shared queue, with focus and reveal requests in
 * a second one, until they are taken as a batch.
 */
#include "ui/reconciler.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

namespace quillmoor::detail {

// The items hold pointers into `top`, so it has to outlive the reconciliation. The top-level nodes
// are inserted into the body only by the final sync.
void Reconciler::mount(Element root) {
  clear();
  std::vector<Element> top{std::move(root)};
  std::vector<Item> items;
  collect_items(top, items, false, 0);
  m_scheduler.within_flush([&] {
    reconcile(nullptr, m_top, items);
    sync_dom(nullptr);
  });
}

void Reconciler::clear() {
  for (auto& n : m_top) unmount(*n, false);
  m_top.clear();
}

// Emptying both queues makes the next batch start fresh. Requests go after the ordinary patches,
// so the nodes they name have been inserted by then.
std::vector<Patch> Reconciler::take_patches() {
  auto out = std::exchange(m_ops, {});
  std::move(m_last_ops.begin(), m_last_ops.end(), std::back_inserter(out));
  m_last_ops.clear();
  return out;
}

Node* Reconciler::find(NodeId id) const {
  auto it = m_nodes.find(id);
  return it == m_nodes.end() ? nullptr : it->second;
}

// Nodes keep their ids and views are not rendered again; only the patches are rebuilt from the
// mounted tree. Pending focus and reveal requests stay queued and follow the rebuilt tree.
void Reconciler::snapshot() {
  m_ops.clear();
  m_ops.push_back(patch::Reset{});
  for (auto& n : m_top) emit_full(*n);
  m_body_kids.clear();
  append_kids(nullptr);
}

void Reconciler::emit_full(Node& n) {
  switch (n.kind) {
    case Node::Kind::Text:
      emit_text_node(n);
      break;
    case Node::Kind::Tag:
      emit_element(n);
      for (auto& k : n.kids) emit_full(*k);
      // `collect_dom` appends, so the list recorded for the previous page must be emptied first.
      // The children were created just above, which the inserts rely on.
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

// Inserting in forward order with `before` 0 puts each node at the end, so the page's order equals
// the list's. The list passed in must be empty.
void Reconciler::append_kids(Node* host) {
  auto& dom = host ? host->dom_kids : m_body_kids;
  collect_dom(host ? host->kids : m_top, dom);
  for (NodeId id : dom) m_ops.push_back(patch::Insert{host ? host->id : 0, id, 0});
}

// Flattens fragments and drops empty children. A dropped child still uses up its index: in [a,
// nothing, b], b has position 2, so it keeps its identity when the middle child appears later. The
// items point into `kids`, which must stay alive while they are used.
void Reconciler::collect_items(const std::vector<Element>& kids, std::vector<Item>& out,
                               bool nested, std::uint64_t base) {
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

Node::Kind Reconciler::node_kind(Element::Data::Kind k) {
  if (k == Element::Data::Kind::Text) return Node::Kind::Text;
  if (k == Element::Data::Kind::View) return Node::Kind::View;
  if (k == Element::Data::Kind::BodyClass) return Node::Kind::BodyClass;
  return Node::Kind::Tag;
}

// Decides whether a mounted node can be updated in place. A keyed child matches by key wherever it
// stands, an unkeyed one only at the same position, and the two never match each other. A
// different tag or view function means a new node even under the same key.
bool Reconciler::same_identity(const Node& n, const Item& item) {
  const auto& d = *item.element->m_data;
  if (n.kind != node_kind(d.kind) || n.data->keyed != d.keyed) return false;
  if (d.keyed ? n.data->key != d.key : n.pos != item.pos) return false;
  if (n.kind == Node::Kind::Tag) return n.data->tag == d.tag;
  if (n.kind == Node::Kind::View) return n.view->desc->fn == d.view->fn;
  return true;
}

// Leaves out the tag and the view function, so different identities may share a hash;
// `same_identity` has to confirm each candidate. Children with equal identity must hash equally or
// the lookup would miss them.
std::size_t Reconciler::identity_hash(const Element::Data& d, std::uint64_t pos) {
  return d.keyed ? std::hash<std::string>{}(d.key) * 31 + static_cast<std::size_t>(d.kind)
                 : std::hash<std::uint64_t>{}(pos);
}

// Matches the new children to the mounted ones (by key, else by kind and position),
// unmounts what is left over, then updates the matches and mounts the rest, in order. A
// view that leaves thus ends before one that replaces it starts.
void Reconciler::reconcile(Node* owner, NodeList& list, const std::vector<Item>& items) {
  NodeList old = std::move(list);
  // `old.size()` stands for "no match". `used` lets each old node be taken once, so two new
  // children with the same key cannot share one node.
  std::vector<std::size_t> match(items.size(), old.size());
  std::vector<char> used(old.size(), 0);
  std::unordered_multimap<std::size_t, std::size_t> index;
  bool indexed = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    // An unchanged list matches place by place and never builds the index. With keys [A, B]
    // becoming [X, A, B], X finds nothing, and A and B are found through the index at 0 and 1.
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
  // Leftovers go before anything is created, so a departing body class sends its "" ahead of the
  // class that replaces it.
  for (std::size_t j = 0; j < old.size(); ++j)
    if (!used[j]) unmount(*old[j], true);

  list = NodeList();
  list.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (match[i] < old.size()) {
      list.push_back(std::move(old[match[i]]));
      // A keyed node may have moved, so its stored position has to follow.
      list.back()->pos = items[i].pos;
      update(*list.back(), items[i]);
    } else {
      list.push_back(create(owner, items[i]));
    }
  }
}

// The node lives on the heap and its address stays the same when the owning pointer moves between
// lists; the id map and the view state rely on that. The parent is set before the switch because
// the view case walks up through it.
std::unique_ptr<Node> Reconciler::create(Node* owner, const Item& item) {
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
      emit_requests(*n, nullptr);
      reconcile_kids(*n);
      // The children exist by now, so they can be inserted. The element itself is still detached;
      // its own parent's sync places it.
      sync_dom(n.get());
      break;
    }
    case Node::Kind::View: {
      // Depth counts enclosing views, not elements: a view inside a div inside a top-level view
      // has depth 1, and one with no view above it has 0.
      int depth = 0;
      for (Node* p = owner; p; p = p->parent)
        if (p->kind == Node::Kind::View) {
          depth = p->view->depth + 1;
          break;
        }
      n->view = std::make_shared<ViewState>(m_scheduler, *n, n->data->view, depth);
      n->view->open_scope(m_runtime);
      render_view(*n);
      break;
    }
    case Node::Kind::BodyClass:
      m_ops.push_back(patch::SetBodyClass{n->data->text});
      break;
  }
  return n;
}

// Counting up from 1 without reuse keeps 0 free for the body and stops a late message for a
// removed node from reaching another one.
NodeId Reconciler::new_id(Node& n) {
  NodeId id = m_next_id++;
  m_nodes.emplace(id, &n);
  return id;
}

void Reconciler::update(Node& n, const Item& item) {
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
      // With equal props and no dirty mark the whole subtree is skipped. A dirty view is rendered
      // here even when its props are equal.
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

// Null means the attribute is absent, which differs from an empty value. The pointer is valid only
// while the description lives.
const std::string* Reconciler::find_attr(const Element::Data& d, const std::string& name) {
  for (const auto& [k, v] : d.attrs)
    if (k == name) return &v;
  return nullptr;
}

void Reconciler::update_element(Node& n, const std::shared_ptr<Element::Data>& nd) {
  auto od = n.data;  // the previous description, kept until the end
  for (const auto& [name, value] : nd->attrs) {
    const auto* old = find_attr(*od, name);
    if (!old || *old != value) m_ops.push_back(patch::SetAttr{n.id, name, value});
  }
  for (const auto& [name, value] : od->attrs)
    if (!find_attr(*nd, name)) m_ops.push_back(patch::RemoveAttr{n.id, name});
  if (od->disabled != nd->disabled) m_ops.push_back(patch::SetDisabled{n.id, nd->disabled});
  // Compared with what the page holds, not with the previous description: if the user typed "ab"
  // and the description still says "a", the value is sent again. A description without a value
  // leaves the page's value alone.
  if (nd->value && *nd->value != n.dom_value) emit_value(n, *nd->value);

  for (PageEvent event : kPageEvents) {
    const auto& was = od->handler(event);
    const auto& now = nd->handler(event);
    // Replacing a handler alone needs no patch, since the node's new description carries it. Only
    // a new listener or a changed stop flag has to reach the page.
    if (now && (!was || was.stops != now.stops)) {
      emit_listen(n.id, event, now.stops);
    } else if (was && !now) {
      m_ops.push_back(patch::Unlisten{n.id, event});
    }
  }

  n.data = nd;
  emit_requests(n, od.get());
  // Old inner HTML is cleared before the children are reconciled; cleared afterwards, it would
  // wipe out children just inserted. New HTML is set after the sync for the matching reason, once
  // the former children are gone.
  if (od->html && !nd->html) m_ops.push_back(patch::SetHtml{n.id, ""});
  if (od->html_blocks && !nd->html_blocks)
    m_ops.push_back(patch::SpliceHtml{n.id, 0, od->html_blocks->size(), {}});
  reconcile_kids(n);
  sync_dom(&n);
  if (nd->html && (!od->html || *od->html != *nd->html))
    m_ops.push_back(patch::SetHtml{n.id, *nd->html});
  if (nd->html_blocks) {
    static const std::vector<std::string> kNone;
    emit_blocks(n.id, od->html_blocks ? *od->html_blocks : kNone, *nd->html_blocks);
  }
}

// The blocks between the longest common head and tail of `before` and `after`, replaced.
void Reconciler::emit_blocks(NodeId id, const std::vector<std::string>& before,
                             const std::vector<std::string>& after) {
  std::size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  std::size_t tail = 0;
  // The tail may not reach into the head, or a repeated block would count twice: [a, a] becoming
  // [a] has head 1 and tail 0, which removes one block at index 1.
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;
  if (head == before.size() && head == after.size()) return;
  m_ops.push_back(patch::SpliceHtml{
      id, head, before.size() - head - tail,
      std::vector<std::string>(after.begin() + static_cast<std::ptrdiff_t>(head),
                               after.end() - static_cast<std::ptrdiff_t>(tail))});
}

// An element's children; one that sets inner HTML has none of its own.
void Reconciler::reconcile_kids(Node& n) {
  std::vector<Item> items;
  if (!n.data->html && !n.data->html_blocks) collect_items(n.data->kids, items, false, 0);
  reconcile(&n, n.kids, items);
}

void Reconciler::emit_text_node(Node& n) {
  m_ops.push_back(patch::CreateText{n.id, n.data->text});
}

// Creates an element with its attributes, properties and listeners, as for a page that
// has never seen it.
void Reconciler::emit_element(Node& n) {
  const auto& d = *n.data;
  m_ops.push_back(patch::CreateElement{n.id, d.tag});
  for (const auto& [name, value] : d.attrs) m_ops.push_back(patch::SetAttr{n.id, name, value});
  if (d.disabled) m_ops.push_back(patch::SetDisabled{n.id, true});
  // A new page node counts its input events from the start and holds no value yet, so what was
  // known of an earlier one is dropped before the value is sent.
  n.input_seq = 0;
  n.dom_value.clear();
  if (d.value) emit_value(n, *d.value);
  for (PageEvent event : kPageEvents)
    if (const auto& h = d.handler(event)) emit_listen(n.id, event, h.stops);
  if (d.html) m_ops.push_back(patch::SetHtml{n.id, *d.html});
  if (d.html_blocks) m_ops.push_back(patch::SpliceHtml{n.id, 0, 0, *d.html_blocks});
}

// The sequence number lets the page ignore this value if the user has typed since. `dom_value`
// records it at once, so later updates compare against it.
void Reconciler::emit_value(Node& n, const std::string& value) {
  m_ops.push_back(patch::SetValue{n.id, value, n.input_seq});
  n.dom_value = value;
}

void Reconciler::emit_listen(NodeId id, PageEvent event, bool stop) {
  m_ops.push_back(patch::Listen{id, event, stop});
}

// A focus or scroll the element asks for that `before` (its previous description; null
// for a new element) did not already ask for.
void Reconciler::emit_requests(const Node& n, const Element::Data* before) {
  const auto& d = *n.data;
  if (d.focus_request != 0 && (!before || before->focus_request != d.focus_request))
    m_last_ops.push_back(patch::Focus{n.id});
  if (d.reveal && (!before || !before->reveal)) m_last_ops.push_back(patch::Reveal{n.id});
}

// A view has no page node of its own, so its children count as children of the element around it.
// Ids are appended to `out`.
void Reconciler::collect_dom(const NodeList& list, std::vector<NodeId>& out) {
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
void Reconciler::sync_dom(Node* host) {
  auto& before = host ? host->dom_kids : m_body_kids;
  std::vector<NodeId> now;
  now.reserve(before.size());
  collect_dom(host ? host->kids : m_top, now);
  if (now == before) return;
  NodeId parent = host ? host->id : 0;

  std::unordered_map<NodeId, std::size_t> old_index;
  std::size_t kept = 0;
  // Unmounted nodes are already out of the id map and need no move. Skipping them leaves the
  // relative order of the survivors, which is all the comparison needs.
  for (NodeId id : before)
    if (m_nodes.contains(id)) old_index.emplace(id, kept++);
  std::vector<std::ptrdiff_t> old_pos(now.size(), -1);
  for (std::size_t i = 0; i < now.size(); ++i)
    if (auto it = old_index.find(now[i]); it != old_index.end())
      old_pos[i] = static_cast<std::ptrdiff_t>(it->second);
  // For [1, 2, 3, 4] becoming [4, 1, 2, 3] the old positions are [3, 0, 1, 2]; the run 0, 1, 2
  // stays and only node 4 is inserted, before 1. New nodes have -1, are never marked, and so are
  // always inserted.
  auto stays = longest_increasing(old_pos);

  // Going from the end, the node to insert before is already in its final place. A forward pass
  // could name one that is still detached or about to move.
  for (std::size_t i = now.size(); i-- > 0;) {
    if (stays[i]) continue;
    NodeId next = i + 1 < now.size() ? now[i + 1] : 0;
    m_ops.push_back(patch::Insert{parent, now[i], next});
  }
  before = std::move(now);
}

// Marks the entries (>= 0) that form one longest strictly increasing subsequence.
std::vector<char> Reconciler::longest_increasing(const std::vector<std::ptrdiff_t>& seq) {
  std::vector<std::size_t> tails;  // index into seq of the smallest tail of each length
  std::vector<std::ptrdiff_t> prev(seq.size(), -1);
  for (std::size_t i = 0; i < seq.size(); ++i) {
    if (seq[i] < 0) continue;
    // Finds the first run length whose tail is not smaller than this entry, in logarithmic time.
    // For [3, 0, 1, 2], 0 replaces 3 as the tail of length 1, then 1 and 2 extend the run.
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
  // Follows the links back from the tail of the longest run; `tails` itself need not hold one
  // valid run, since later entries overwrite earlier ones.
  for (auto i = tails.empty() ? -1 : static_cast<std::ptrdiff_t>(tails.back()); i >= 0; i = prev[i])
    marks[i] = 1;
  return marks;
}

void Reconciler::render_view(Node& n) {
  auto& v = *n.view;
  // Cleared before rendering, so a mark set while the view renders is kept for another pass.
  v.dirty = false;
  v.forget_reads();
  v.cell_cursor = 0;
  v.effect_cursor = 0;
  v.page_hooks.clear();
  ++m_renders;
  std::vector<Element> out(1);
  bool ok = false;
  {
    // The guard ends before the output is reconciled, so nested views rendered from there set
    // themselves as current rather than running inside this one's scope.
    Scheduler::CurrentGuard guard(m_scheduler, &v);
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
void Reconciler::rerender(Node& n) {
  std::vector<NodeId> before;
  collect_dom(n.kids, before);
  render_view(n);
  std::vector<NodeId> after;
  collect_dom(n.kids, after);
  if (before == after) return;
  // Reconciling a view creates its nodes but does not insert them; in a parent's render the
  // enclosing element's sync does that, and here it must be done explicitly. Views between are
  // skipped because they have no page node, and null means the body.
  Node* host = n.parent;
  while (host && host->kind != Node::Kind::Tag) host = host->parent;
  sync_dom(host);
}

// Ends inner views before outer ones and makes the ids unknown to `find`. The caller still owns
// the node and destroys it afterwards.
void Reconciler::unmount(Node& n, bool remove_from_page) {
  switch (n.kind) {
    case Node::Kind::Text:
    case Node::Kind::Tag:
      if (remove_from_page) m_ops.push_back(patch::Remove{n.id});
      m_nodes.erase(n.id);
      // Removing an element takes its descendants off the page with it, so they need no patches of
      // their own. A view passes the flag on instead, because its children are the topmost page
      // nodes.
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

}  // namespace quillmoor::detail
