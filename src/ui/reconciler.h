#pragma once

// The runtime's reconciler: keeps the mounted tree (elements, text nodes, views and the
// body's class), diffs each new render against it into patches on stable node ids, matches
// children by key or by kind and position, and moves as few page nodes as possible. Views
// it mounts get their life (cells, effects, tasks) from the scheduler.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/element_data.h"
#include "ui/protocol.h"
#include "ui/scheduler.h"

namespace quillmoor::detail {

// A mounted node: an element or text node that exists in the page, a view whose output
// is its `kids`, or the body's class.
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

class Reconciler {
 public:
  // Views get their scopes from `runtime`.
  Reconciler(Scheduler& scheduler, RuntimeImpl* runtime)
      : m_scheduler(scheduler), m_runtime(runtime) {}
  ~Reconciler() { clear(); }
  Reconciler(const Reconciler&) = delete;
  Reconciler& operator=(const Reconciler&) = delete;

  bool empty() const { return m_top.empty(); }
  // Mounts `root` as the only top-level view.
  void mount(Element root);
  // Ends every view of the tree, without patches for the page.
  void clear();
  // Renders a view on its own, not from its parent's render.
  void rerender(ViewState& view) { rerender(*view.node); }
  // The element or text node the page knows as `id`, if it is in the tree.
  Node* find(NodeId id) const;

  // Replaces the pending patches with the whole tree as a fresh page needs it.
  void snapshot();
  // The patches made since the last call.
  std::vector<Patch> take_patches();
  bool has_patches() const { return !m_ops.empty() || !m_last_ops.empty(); }

  std::uint64_t renders() const { return m_renders; }

 private:
  struct Item {
    const Element* element;
    std::uint64_t pos;
  };

  static void collect_items(const std::vector<Element>& kids, std::vector<Item>& out, bool nested,
                            std::uint64_t base);
  static Node::Kind node_kind(Element::Data::Kind k);
  static bool same_identity(const Node& n, const Item& item);
  static std::size_t identity_hash(const Element::Data& d, std::uint64_t pos);
  void reconcile(Node* owner, NodeList& list, const std::vector<Item>& items);
  std::unique_ptr<Node> create(Node* owner, const Item& item);
  NodeId new_id(Node& n);
  void update(Node& n, const Item& item);
  static const std::string* find_attr(const Element::Data& d, const std::string& name);
  void update_element(Node& n, const std::shared_ptr<Element::Data>& nd);
  void reconcile_kids(Node& n);
  void render_view(Node& n);
  void rerender(Node& n);
  void unmount(Node& n, bool remove_from_page);

  void emit_full(Node& n);
  void append_kids(Node* host);
  void emit_text_node(Node& n);
  void emit_element(Node& n);
  void emit_value(Node& n, const std::string& value);
  void emit_blocks(NodeId id, const std::vector<std::string>& before,
                   const std::vector<std::string>& after);
  void emit_listen(NodeId id, PageEvent event, bool stop);
  void emit_requests(const Node& n, const Element::Data* before);

  static void collect_dom(const NodeList& list, std::vector<NodeId>& out);
  void sync_dom(Node* host);
  static std::vector<char> longest_increasing(const std::vector<std::ptrdiff_t>& seq);

  Scheduler& m_scheduler;
  RuntimeImpl* m_runtime;
  NodeList m_top;
  std::vector<NodeId> m_body_kids;
  std::unordered_map<NodeId, Node*> m_nodes;
  NodeId m_next_id = 1;
  std::vector<Patch> m_ops;
  // Focus and scrolling, sent after every other patch of the batch: they need the nodes
  // in the page's tree, where a new node arrives only when its parent is brought in line.
  std::vector<Patch> m_last_ops;
  std::uint64_t m_renders = 0;
};

}  // namespace quillmoor::detail
