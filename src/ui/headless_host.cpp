/*
 * Stands in for the window and its page, in memory and on a clock that moves only when told to. An
 * acting call such as click queues a page message; running the queue hands it to on_page_message,
 * and the batches the program sends back through send_to_page are applied to a tree of DomNodes,
 * which the queries read. Posted work runs only inside run_one, or calls that use it such as
 * run_until_idle and advance. The queue has a lock of its own, while the tree, the timers and the
 * requests have none and belong to the thread that drives the host.
 */
#include "ui/headless_host.h"

#include <fmt/core.h>
#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace quillmoor {

// One node of the page. m_nodes owns the nodes by id, and `parent` and `kids` are plain pointers
// into it, so a node has to be unlinked from its parent before it is erased. The body is owned
// separately and has the id 0.
struct HeadlessHost::DomNode {
  NodeId id = 0;
  bool is_text = false;
  std::string tag;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::string text;                 // text nodes
  std::optional<std::string> html;  // set through the html patch, or the blocks joined
  std::optional<std::vector<std::string>> blocks;  // set through the html_blocks patch
  std::string value;
  bool disabled = false;
  bool click = false;
  bool click_stop = false;
  bool input = false;
  bool key = false;
  bool scroll = false;
  std::uint64_t seq = 0;  // input events sent from this node
  DomNode* parent = nullptr;
  std::vector<DomNode*> kids;

  const std::string* attr(std::string_view name) const {
    for (const auto& [k, v] : attrs)
      if (k == name) return &v;
    return nullptr;
  }
};

// A question put to the host. It stays in its list after being cancelled or answered, so the index
// of a request never shifts and a late answer can still be given to it.
template <class T>
struct HeadlessHost::Pending {
  std::string argument;
  std::function<void(T)> done;
  bool cancelled = false;
  bool answered = false;
};

namespace {

// One compound selector: a tag and classes, either may be absent.
struct Compound {
  std::string tag;
  std::vector<std::string> classes;
};

// Splits at spaces, each of which means "somewhere inside": "ul.list li.on" gives {ul, [list]} and
// {li, [on]}. Blank text gives no parts, which query() refuses.
std::vector<Compound> parse_selector(std::string_view selector) {
  std::vector<Compound> parts;
  std::size_t i = 0;
  while (i < selector.size()) {
    while (i < selector.size() && selector[i] == ' ') ++i;
    std::size_t end = selector.find(' ', i);
    if (end == std::string_view::npos) end = selector.size();
    auto word = selector.substr(i, end - i);
    i = end;
    if (word.empty()) continue;
    Compound c;
    auto dot = word.find('.');
    c.tag = std::string(word.substr(0, dot));
    while (dot != std::string_view::npos) {
      auto next = word.find('.', dot + 1);
      auto cls = word.substr(
          dot + 1, next == std::string_view::npos ? std::string_view::npos : next - dot - 1);
      if (!cls.empty()) c.classes.emplace_back(cls);
      dot = next;
    }
    parts.push_back(std::move(c));
  }
  return parts;
}

// Compares whole names, not pieces of them: "on" is found in "icon on" through its second word,
// but not in "icon".
bool has_class(std::string_view class_attr, std::string_view cls) {
  std::size_t i = 0;
  while (i < class_attr.size()) {
    while (i < class_attr.size() && class_attr[i] == ' ') ++i;
    auto end = class_attr.find(' ', i);
    if (end == std::string_view::npos) end = class_attr.size();
    if (class_attr.substr(i, end - i) == cls) return true;
    i = end;
  }
  return false;
}

// The text of some HTML as the page would give it: tags dropped, common entities decoded.
std::string html_text(std::string_view html) {
  std::string out;
  bool in_tag = false;
  for (std::size_t i = 0; i < html.size(); ++i) {
    char c = html[i];
    if (in_tag) {
      in_tag = c != '>';
    } else if (c == '<') {
      in_tag = true;
    } else if (c == '&') {
      static constexpr std::pair<std::string_view, char> kEntities[] = {
          {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
      bool done = false;
      // Each entity is decoded once and its result is not looked at again, so "&amp;lt;" gives
      // "&lt;" and not "<".
      for (const auto& [name, ch] : kEntities)
        if (html.substr(i, name.size()) == name) {
          out += ch;
          // One less than the entity's length, because the loop's own step moves past its last
          // character: "&lt;" adds 3 here and 1 there.
          i += name.size() - 1;
          done = true;
          break;
        }
      // An ampersand that starts none of the listed entities is kept, and the characters after it
      // follow as ordinary text.
      if (!done) out += c;
    } else {
      out += c;
    }
  }
  return out;
}

// Gives the flag itself, so that Listen and Unlisten can set it through the same mapping. Click is
// answered after the switch, which leaves every path with a return.
bool& listener(HeadlessHost::DomNode& n, PageEvent event) {
  switch (event) {
    case PageEvent::Input:
      return n.input;
    case PageEvent::Key:
      return n.key;
    case PageEvent::Scroll:
      return n.scroll;
    case PageEvent::Click:
      break;
  }
  return n.click;
}

bool is_form_control(std::string_view tag) {
  return tag == "button" || tag == "input" || tag == "textarea" || tag == "select";
}

}  // namespace

HeadlessHost::HeadlessHost() : m_body(std::make_unique<DomNode>()) {
  m_body->tag = "body";
}

// Defined here, where DomNode is a complete type: a unique_ptr cannot delete an incomplete one.
HeadlessHost::~HeadlessHost() = default;

// Only stores the work, under the lock, so another thread may call it; the work runs later on the
// thread that calls run_one().
void HeadlessHost::post(std::function<void()> work) {
  std::lock_guard lock(m_queue_mutex);
  m_queue.push_back(std::move(work));
}

bool HeadlessHost::run_one() {
  std::function<void()> work;
  {
    std::lock_guard lock(m_queue_mutex);
    if (m_queue.empty()) return false;
    work = std::move(m_queue.front());
    m_queue.pop_front();
  }
  // Called after the lock is released, because the work may itself post more and would otherwise
  // wait for a lock its own thread holds.
  work();
  return true;
}

void HeadlessHost::run_until_idle() {
  // load() runs the queue itself once its "ready" message is in it, so there is nothing left to do
  // here afterwards.
  if (load_page_when_idle && !m_loaded) {
    load();
    return;
  }
  // A program that keeps posting work for ever is a fault of the program under test.
  for (std::size_t n = 0; run_one(); ++n)
    if (n > 1'000'000) throw std::logic_error("posted work does not come to an end");
}

// A negative delay counts as zero. The running number settles ties, so timers due at the same
// moment fire in the order they were started.
Cancel HeadlessHost::start_timer(std::chrono::milliseconds delay, std::function<void()> fire) {
  auto timer = std::make_shared<Timer>(Timer{m_now + std::max(delay, std::chrono::milliseconds{0}),
                                             m_timer_order++, std::move(fire)});
  m_timers.push_back(timer);
  // The weak pointer makes cancelling a timer that has already fired do nothing: it is either gone
  // or no longer in the list.
  return [this, weak = std::weak_ptr<Timer>(timer)] {
    if (auto t = weak.lock()) std::erase(m_timers, t);
  };
}

std::size_t HeadlessHost::pending_timers() const {
  return m_timers.size();
}

// Moves the clock from timer to timer rather than in one jump. From 0, with timers due at 10 and
// 30, advance(20) fires the first with the clock at 10 and ends at 20 with the second still
// pending.
void HeadlessHost::advance(std::chrono::milliseconds delay) {
  const auto until = m_now + delay;
  // Work already posted runs at the old time, so timers it starts count from there.
  run_until_idle();
  for (;;) {
    auto next =
        std::min_element(m_timers.begin(), m_timers.end(), [](const auto& a, const auto& b) {
          return std::tie(a->due, a->order) < std::tie(b->due, b->order);
        });
    if (next == m_timers.end() || (*next)->due > until) break;
    // A copy of the pointer keeps the timer alive while it fires, and taking it off the list first
    // matters because firing may add or cancel timers, which invalidates `next`.
    auto timer = *next;
    m_timers.erase(next);
    // A timer started while this one fires counts from this moment and is picked up by the same
    // loop if it is due in time: one of 10 ms that restarts itself fires twice in advance(20).
    m_now = timer->due;
    timer->fire();
    run_until_idle();
  }
  m_now = until;
  run_until_idle();
}

void HeadlessHost::load() {
  // Set before the queue runs below, or run_until_idle() would start loading again.
  m_loaded = true;
  // Each load reports its own first painting.
  m_painted = false;
  m_nodes.clear();
  m_body->kids.clear();
  send_message(PageMessage::ready());
  run_until_idle();
}

// The waiters are completed first; a new page is then loaded in place of the failed one and
// reports that it is ready.
void HeadlessHost::fail_page() {
  m_page_failure_waiters.complete_all();
  load();
}

Cancel HeadlessHost::when_page_fails(std::function<void()> done) {
  return m_page_failure_waiters.add(std::move(done));
}

// The message is encoded now, but on_page_message is looked up only when the queued work runs. The
// program therefore never reacts in the middle of the call that sends a message.
void HeadlessHost::send_message(const PageMessage& message) {
  post([this, text = encode_page_message(message)] {
    if (on_page_message) on_page_message(text);
  });
}

// ----- applying batches, with the same rules as runtime.js

void HeadlessHost::send_to_page(std::string batch) {
  auto patches = decode_batch(batch);
  // Recorded before the check below, so a batch that cannot be decoded is kept as well.
  m_batches.push_back(std::move(batch));
  if (!patches) throw std::logic_error("the runtime sent a batch that is not one");
  for (const auto& p : *patches) apply(p);
  // "Painted" is sent once per load, after the first batch that leaves something in the body; a
  // batch that only sets the body's class does not count.
  if (!m_painted && !m_body->kids.empty()) {
    m_painted = true;
    send_message(PageMessage::painted());
  }
}

// The id 0 means the body. An unknown id gives null, which the patches below take as "nothing to
// do".
HeadlessHost::DomNode* HeadlessHost::find(NodeId id) const {
  if (id == 0) return m_body.get();
  auto it = m_nodes.find(id);
  return it == m_nodes.end() ? nullptr : it->second.get();
}

// Only unlinks the node: it stays in m_nodes and can be inserted again. The erase relies on
// `parent` and `kids` agreeing, since erasing at end() is undefined.
void HeadlessHost::detach(DomNode& node) {
  if (!node.parent) return;
  auto& kids = node.parent->kids;
  kids.erase(std::find(kids.begin(), kids.end(), &node));
  node.parent = nullptr;
}

// Frees the node and all its descendants, so `node` must not be used afterwards. Detach it first,
// or its parent would keep a pointer to freed memory.
void HeadlessHost::forget(DomNode& node) {
  std::vector<NodeId> ids;
  std::vector<DomNode*> stack{&node};
  while (!stack.empty()) {
    DomNode* n = stack.back();
    stack.pop_back();
    ids.push_back(n->id);
    stack.insert(stack.end(), n->kids.begin(), n->kids.end());
  }
  // Erasing starts only when the walk is over, because the walk still reads the `kids` of nodes
  // that are to be freed.
  for (NodeId id : ids) m_nodes.erase(id);
}

namespace {
// Joins the lambdas into one object that std::visit can call for each kind of patch. A kind that
// no lambda accepts is a compile error, so none can be forgotten.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;
}  // namespace

void HeadlessHost::apply(const Patch& patch) {
  // Every patch but these names a node that must exist (the body cannot be changed
  // through them).
  auto node = [&](NodeId id) -> DomNode* {
    DomNode* n = find(id);
    return n == m_body.get() ? nullptr : n;
  };
  // A new node has no parent. Queries start at the body, so they do not see it until an Insert
  // puts it in the tree.
  auto make = [&](NodeId id, bool is_text, std::string tag, std::string text) {
    auto made = std::make_unique<DomNode>();
    made->id = id;
    made->is_text = is_text;
    made->tag = std::move(tag);
    made->text = std::move(text);
    m_nodes[id] = std::move(made);
  };
  std::visit(Overloaded{
                 [&](const patch::Reset&) {
                   m_body->kids.clear();
                   m_body->attrs.clear();
                   m_nodes.clear();
                 },
                 [&](const patch::SetBodyClass& p) {
                   std::erase_if(m_body->attrs, [](const auto& a) { return a.first == "class"; });
                   if (!p.classes.empty()) m_body->attrs.emplace_back("class", p.classes);
                 },
                 [&](const patch::CreateElement& p) { make(p.id, false, p.tag, {}); },
                 [&](const patch::CreateText& p) { make(p.id, true, {}, p.text); },
                 [&](const patch::Insert& p) {
                   DomNode* n = node(p.id);
                   DomNode* parent = find(p.parent);
                   if (!n || !parent) return;
                   // An Insert of a node already in the tree is a move. It is taken out before the
                   // position is worked out, because the erase would invalidate an iterator into
                   // the same list: moving c before a in [a, b, c] goes through [a, b] to [c, a,
                   // b].
                   detach(*n);
                   DomNode* before = p.before ? find(p.before) : nullptr;
                   auto& kids = parent->kids;
                   // When `before` is 0, unknown or under another parent, the node goes to the
                   // end.
                   auto at = before && before->parent == parent
                                 ? std::find(kids.begin(), kids.end(), before)
                                 : kids.end();
                   kids.insert(at, n);
                   n->parent = parent;
                 },
                 [&](const patch::Remove& p) {
                   if (DomNode* n = node(p.id)) {
                     detach(*n);
                     forget(*n);
                   }
                 },
                 [&](const patch::SetAttr& p) {
                   DomNode* n = node(p.id);
                   if (!n) return;
                   auto it = std::find_if(n->attrs.begin(), n->attrs.end(),
                                          [&](const auto& a) { return a.first == p.name; });
                   if (it != n->attrs.end()) {
                     it->second = p.value;
                   } else {
                     n->attrs.emplace_back(p.name, p.value);
                   }
                 },
                 [&](const patch::RemoveAttr& p) {
                   if (DomNode* n = node(p.id))
                     std::erase_if(n->attrs, [&](const auto& a) { return a.first == p.name; });
                 },
                 [&](const patch::SetValue& p) {
                   // The user typed since the program last saw an input event: their text wins.
                   DomNode* n = node(p.id);
                   // With three input events sent from this node, a value the program computed
                   // after the second (seq 2) is dropped, and one with seq 3 is taken.
                   if (n && n->seq <= p.seq) n->value = p.value;
                 },
                 [&](const patch::SetDisabled& p) {
                   if (DomNode* n = node(p.id)) n->disabled = p.disabled;
                 },
                 [&](const patch::SetText& p) {
                   if (DomNode* n = node(p.id)) n->text = p.text;
                 },
                 [&](const patch::SetHtml& p) {
                   DomNode* n = node(p.id);
                   if (!n) return;
                   // Walks a copy of the list, since detach() removes each child from the
                   // original.
                   for (DomNode* k : std::vector<DomNode*>(n->kids)) {
                     detach(*k);
                     forget(*k);
                   }
                   n->html = p.html;
                   // The old blocks no longer describe the markup; a later splice starts from an
                   // empty list.
                   n->blocks.reset();
                 },
                 [&](const patch::SpliceHtml& p) {
                   DomNode* n = node(p.id);
                   if (!n) return;
                   // The first splice turns the node into one made of blocks: its child nodes go,
                   // and markup set as a whole earlier is replaced by the joined text below.
                   if (!n->blocks) {
                     for (DomNode* k : std::vector<DomNode*>(n->kids)) {
                       detach(*k);
                       forget(*k);
                     }
                     n->blocks.emplace();
                   }
                   auto& blocks = *n->blocks;
                   // The range is cut to what exists. With 3 blocks, at 2 and count 5 removes one
                   // block, and at 9 becomes 3 with count 0, which appends.
                   const std::size_t at = std::min<std::size_t>(p.at, blocks.size());
                   const std::size_t count = std::min<std::size_t>(p.count, blocks.size() - at);
                   const auto first = blocks.begin() + static_cast<std::ptrdiff_t>(at);
                   blocks.erase(first, first + static_cast<std::ptrdiff_t>(count));
                   // The position is computed anew because the erase invalidated `first`.
                   blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(at),
                                 p.blocks.begin(), p.blocks.end());
                   std::string joined;
                   for (const auto& block : blocks) joined += block;
                   // Kept joined as well, so that the queries read `html` without caring which
                   // patch set it.
                   n->html = std::move(joined);
                 },
                 [&](const patch::Listen& p) {
                   DomNode* n = node(p.id);
                   if (!n) return;
                   if (p.event == PageEvent::Click) n->click_stop = p.stop;
                   listener(*n, p.event) = true;
                 },
                 [&](const patch::Unlisten& p) {
                   // `click_stop` may stay set here; click() looks at it only on a node that
                   // listens.
                   if (DomNode* n = node(p.id)) listener(*n, p.event) = false;
                 },
                 [&](const patch::Focus& p) {
                   // An id is kept rather than a pointer, so that removing the node leaves nothing
                   // dangling: find() then gives null and focused() is false.
                   if (DomNode* n = node(p.id)) m_focused = n->id;
                 },
                 [&](const patch::Reveal& p) {
                   if (DomNode* n = node(p.id)) m_revealed = n->id;
                 },
             },
             patch);
}

// ----- host requests

void HeadlessHost::copy_text(std::string text) {
  m_copies.push_back(std::move(text));
}

Cancel HeadlessHost::prefers_light_scheme(std::function<void(std::optional<bool>)> done) {
  auto request = std::make_shared<Pending<std::optional<bool>>>();
  request->done = std::move(done);
  m_schemes.push_back(request);
  // Cancelling only marks the request. Its callback is still there, and complete_prefers_light()
  // can call it to play an answer that was already on its way.
  return [weak = std::weak_ptr(request)] {
    if (auto r = weak.lock()) r->cancelled = true;
  };
}

Cancel HeadlessHost::pick_folder(std::string title,
                                 std::function<void(std::optional<std::string>)> done) {
  auto request = std::make_shared<Pending<std::optional<std::string>>>();
  request->argument = std::move(title);
  request->done = std::move(done);
  m_folders.push_back(request);
  return [weak = std::weak_ptr(request)] {
    if (auto r = weak.lock()) r->cancelled = true;
  };
}

namespace {

template <class P>
std::vector<HeadlessHost::Request> describe(const std::vector<std::shared_ptr<P>>& pending) {
  std::vector<HeadlessHost::Request> out;
  for (const auto& p : pending) out.push_back({p->argument, p->cancelled, p->answered});
  return out;
}

// Skips cancelled and answered requests, and throws when none is left, so an answer that nobody
// waits for does not pass unnoticed.
template <class P>
P& oldest_open(const std::vector<std::shared_ptr<P>>& pending, std::string_view what) {
  for (const auto& p : pending)
    if (!p->cancelled && !p->answered) return *p;
  throw std::logic_error(fmt::format("no {} is waiting for an answer", what));
}

// Unlike oldest_open, this also gives requests that were cancelled or answered; only an index past
// the end throws.
template <class P>
P& at(const std::vector<std::shared_ptr<P>>& pending, std::size_t index, std::string_view what) {
  if (index >= pending.size())
    throw std::logic_error(fmt::format("there is no {} #{}", what, index));
  return *pending[index];
}

template <class P, class T>
void complete(P& request, T value) {
  // Marked before the callback runs, so that an answer given from inside it goes to the next open
  // request and not to this one again.
  request.answered = true;
  auto done = request.done;  // the callback may end the request's owner
  if (done) done(std::move(value));
}

}  // namespace

std::vector<HeadlessHost::Request> HeadlessHost::scheme_requests() const {
  return describe(m_schemes);
}
std::vector<HeadlessHost::Request> HeadlessHost::folder_requests() const {
  return describe(m_folders);
}

void HeadlessHost::answer_prefers_light(std::optional<bool> light) {
  complete(oldest_open(m_schemes, "colour-scheme question"), light);
  run_until_idle();
}

void HeadlessHost::answer_pick_folder(std::optional<std::string> folder) {
  complete(oldest_open(m_folders, "folder dialog"), std::move(folder));
  run_until_idle();
}

void HeadlessHost::complete_prefers_light(std::size_t index, std::optional<bool> light) {
  complete(at(m_schemes, index, "colour-scheme question"), light);
  run_until_idle();
}

void HeadlessHost::complete_pick_folder(std::size_t index, std::optional<std::string> folder) {
  complete(at(m_folders, index, "folder dialog"), std::move(folder));
  run_until_idle();
}

// ----- queries

std::vector<HeadlessHost::DomNode*> HeadlessHost::query(std::string_view selector) const {
  auto parts = parse_selector(selector);
  if (parts.empty()) throw std::logic_error(fmt::format("empty selector \"{}\"", selector));
  auto matches = [](const DomNode& n, const Compound& c) {
    if (n.is_text) return false;
    if (!c.tag.empty() && n.tag != c.tag) return false;
    const auto* cls = n.attr("class");
    for (const auto& want : c.classes)
      if (!cls || !has_class(*cls, want)) return false;
    return true;
  };
  std::vector<DomNode*> found;
  // Children are pushed in reverse because the stack gives back the last one first; the matches
  // thus come out in document order, which the indexes of the other queries count in.
  std::vector<DomNode*> stack(m_body->kids.rbegin(), m_body->kids.rend());
  while (!stack.empty()) {
    DomNode* n = stack.back();
    stack.pop_back();
    stack.insert(stack.end(), n->kids.rbegin(), n->kids.rend());
    // The last part must match the node itself; the others are looked for among its ancestors.
    if (!matches(*n, parts.back())) continue;
    // Descendant combinators: match the remaining parts on ancestors, nearest first.
    auto want = parts.size() - 1;
    // For "nav ul a" and a link inside li, ul and nav, `want` starts at 2, stays there at li,
    // drops to 1 at ul and to 0 at nav. The walk includes the body, so "body a" works, though the
    // body itself is never a result.
    for (DomNode* a = n->parent; a && want > 0; a = a->parent)
      if (matches(*a, parts[want - 1])) --want;
    if (want == 0) found.push_back(n);
  }
  return found;
}

// Counts from 0. A missing element is an error that shows the whole page, so callers never have to
// check for null.
HeadlessHost::DomNode& HeadlessHost::one(std::string_view selector, std::size_t index) const {
  auto found = query(selector);
  if (index >= found.size())
    throw std::logic_error(fmt::format("\"{}\" matches {} element(s), wanted #{}; the page:\n{}",
                                       selector, found.size(), index, dump()));
  return *found[index];
}

namespace {
void text_of(const auto& node, std::string& out) {
  if (node.is_text) {
    out += node.text;
  } else if (node.html) {
    out += html_text(*node.html);
  } else {
    for (const auto* k : node.kids) text_of(*k, out);
  }
}
}  // namespace

std::string HeadlessHost::text(std::string_view selector, std::size_t index) const {
  std::string out;
  text_of(one(selector, index), out);
  return out;
}

// Has one entry per match, empty when the element has no text, so its indexes agree with those of
// the other queries.
std::vector<std::string> HeadlessHost::texts(std::string_view selector) const {
  std::vector<std::string> out;
  for (const DomNode* n : query(selector)) {
    out.emplace_back();
    text_of(*n, out.back());
  }
  return out;
}

std::string HeadlessHost::classes(std::string_view selector, std::size_t index) const {
  const auto* cls = one(selector, index).attr("class");
  return cls ? *cls : std::string();
}

std::optional<std::string> HeadlessHost::attr(std::string_view selector, std::string_view name,
                                              std::size_t index) const {
  const auto* v = one(selector, index).attr(name);
  return v ? std::optional<std::string>(*v) : std::nullopt;
}

std::string HeadlessHost::value(std::string_view selector, std::size_t index) const {
  return one(selector, index).value;
}

bool HeadlessHost::disabled(std::string_view selector, std::size_t index) const {
  return one(selector, index).disabled;
}

// Gives the empty string both for an element without HTML and for one whose HTML is empty.
std::string HeadlessHost::html(std::string_view selector, std::size_t index) const {
  return one(selector, index).html.value_or("");
}

std::size_t HeadlessHost::count(std::string_view selector) const {
  return query(selector).size();
}

// An empty SetBodyClass removes the attribute, so the result is then nothing rather than an empty
// string.
std::optional<std::string> HeadlessHost::body_class() const {
  const auto* cls = m_body->attr("class");
  return cls ? std::optional<std::string>(*cls) : std::nullopt;
}

NodeId HeadlessHost::id(std::string_view selector, std::size_t index) const {
  return one(selector, index).id;
}

bool HeadlessHost::focused(std::string_view selector, std::size_t index) const {
  // While nothing has the focus the selector is not looked up, so one that matches nothing gives
  // false here instead of throwing.
  return m_focused != 0 && find(m_focused) == &one(selector, index);
}

bool HeadlessHost::revealed(std::string_view selector, std::size_t index) const {
  return m_revealed != 0 && find(m_revealed) == &one(selector, index);
}

namespace {
// Meant for reading, not for parsing: two spaces per level, and texts and attribute values are
// written without escaping.
void dump_node(const auto& node, int depth, std::string& out) {
  std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  if (node.is_text) {
    out += indent + node.text + "\n";
    return;
  }
  out += indent + "<" + node.tag;
  for (const auto& [k, v] : node.attrs) out += " " + k + "=\"" + v + "\"";
  if (node.disabled) out += " disabled";
  if (!node.value.empty()) out += " value=\"" + node.value + "\"";
  out += ">\n";
  // The content of a style element is left out, so that it does not bury the rest of the page in
  // an error message.
  if (node.tag == "style") {
    out += indent + "  ...\n";
  } else if (node.html) {
    out += indent + "  " + *node.html + "\n";
  } else {
    for (const auto* k : node.kids) dump_node(*k, depth + 1, out);
  }
}
}  // namespace

std::string HeadlessHost::dump() const {
  std::string out;
  for (const auto* k : m_body->kids) dump_node(*k, 0, out);
  return out;
}

// ----- acting

void HeadlessHost::click(std::string_view selector, std::size_t index) {
  DomNode* target = &one(selector, index);
  // A disabled control receives no click at all, and so neither do its ancestors.
  for (DomNode* n = target; n; n = n->parent)
    if (is_form_control(n->tag) && n->disabled) return;
  // Bubbling as the page does it: one event per ancestor with a click listener, up to the
  // first that stops the click.
  for (DomNode* n = target; n && n != m_body.get(); n = n->parent) {
    if (!n->click) continue;
    // Only queued here. The handlers run after the walk, so they cannot change or free the
    // ancestors while the loop is following them.
    send_message(PageMessage::click(n->id));
    if (n->click_stop) break;
  }
  run_until_idle();
}

// The whole text has to be equal, not just contain `wanted`; the first match in document order is
// clicked.
void HeadlessHost::click(std::string_view selector, std::string_view wanted) {
  auto found = query(selector);
  for (std::size_t i = 0; i < found.size(); ++i) {
    std::string t;
    text_of(*found[i], t);
    if (t == wanted) return click(selector, i);
  }
  throw std::logic_error(fmt::format(
      "no element matches \"{}\" with the text \"{}\"; the page:\n{}", selector, wanted, dump()));
}

void HeadlessHost::type_into(DomNode& n, std::string_view value) {
  if (n.disabled) throw std::logic_error(fmt::format("cannot type into a disabled <{}>", n.tag));
  n.value = std::string(value);
  // Raised before the message is built, so the first typing sends seq 1 and a value based on seq 0
  // is then refused. It rises without an input listener too: the user has typed either way.
  ++n.seq;
  if (n.input) send_message(PageMessage::input(n.id, n.value, n.seq));
}

void HeadlessHost::input(std::string_view selector, std::size_t index, std::string_view value) {
  type_into(one(selector, index), value);
  run_until_idle();
}

// A key pressed on the page as a whole, with no element named; press() is the one for a certain
// element.
void HeadlessHost::key(std::string_view name) {
  send_message(PageMessage::key(std::string(name)));
  run_until_idle();
}

void HeadlessHost::press(std::string_view selector, std::string_view name, std::size_t index) {
  DomNode& n = one(selector, index);
  // Pressing a key in an element moves the focus there even when the element does not listen for
  // keys.
  m_focused = n.id;
  if (n.key) send_message(PageMessage::element_key(n.id, std::string(name)));
  run_until_idle();
}

void HeadlessHost::scroll(std::string_view selector, std::string_view where) {
  const DomNode& n = one(selector, 0);
  // Without a scroll listener no message is sent, and the call only runs what was already queued.
  if (n.scroll) send_message(PageMessage::scroll(n.id, std::string(where)));
  run_until_idle();
}

void HeadlessHost::request_close() {
  // Pending work goes first, since it may change the reasons for staying open.
  run_until_idle();
  // While a question is open, asking to close again does not add a second one.
  if (m_closed || m_close_open) return;
  // Without a callback there are no reasons, and the window closes at once.
  auto reasons = close_reasons ? close_reasons() : std::vector<std::string>{};
  if (reasons.empty()) {
    m_closed = true;
  } else {
    m_close_questions.push_back(std::move(reasons));
    m_close_open = true;
  }
  run_until_idle();
}

void HeadlessHost::answer_close(CloseChoice choice) {
  if (!m_close_open) throw std::logic_error("no close question is waiting for an answer");
  // Cleared before the callback, which therefore sees the question as settled.
  m_close_open = false;
  // The callback hears about Cancel too, but its result can only prevent closing: Cancel leaves
  // the window open even if it returns true.
  const bool may_close = !on_close_answer || on_close_answer(choice);
  m_closed = choice != CloseChoice::Cancel && may_close;
  run_until_idle();
}

// Leaves the message in the queue, unlike input(), so that more can happen on the page before the
// program learns of the typing.
void HeadlessHost::input_queued(std::string_view selector, std::string_view value) {
  type_into(one(selector, 0), value);
}

}  // namespace quillmoor
