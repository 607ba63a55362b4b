#pragma once

// The messages between the runtime and the page, in one place: what the page sends
// (decoded here), and the batches of patches the runtime sends (encoded here). The page's
// side is resources/runtime.js; the headless test host decodes batches with the same code.
//
// A batch is a JSON array of patches; each patch is an array whose first item names it:
//
//   ["reset"]                          remove every node of the tree from the body, and
//                                      the body's class
//   ["element", id, tag]               create a detached element
//   ["text", id, text]                 create a detached text node
//   ["insert", parent, id, before]     insert or move node id into parent (0: the body),
//                                      before node `before` (0: at the end)
//   ["remove", id]                     detach node id; it and its descendants are forgotten
//   ["attr", id, name, value]          set an attribute
//   ["unattr", id, name]               remove an attribute
//   ["value", id, value, seq]          set the value property, unless the user has typed
//                                      into the node since input event `seq`
//   ["disabled", id, bool]             set the disabled property
//   ["set_text", id, text]             replace a text node's text
//   ["html", id, html]                 set the inner HTML (the only patch that parses HTML)
//   ["listen", id, event, stop]        forward `event` ("click" or "input") of node id; a
//                                      click stops bubbling there when `stop` is true
//   ["unlisten", id, event]            stop forwarding `event` of node id
//   ["body_class", class]              set the body's class attribute; "" removes it
//
// Node ids are positive, never reused, and the body is 0. A patch naming an unknown node
// is skipped.
//
// Page -> runtime (one JSON object per message):
//   {"type":"ready"}   {"type":"painted"}
//   {"type":"event","node":N,"event":"click"}
//   {"type":"event","node":N,"event":"input","value":"...","seq":S}
// `seq` counts the input events of one node in the page, from 1.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {

using NodeId = std::int64_t;

enum class PageEvent : std::uint8_t { Click, Input };

struct PageMessage {
  enum class Kind : std::uint8_t { Ready, Painted, Event };
  Kind kind = Kind::Ready;
  NodeId node = 0;
  PageEvent event = PageEvent::Click;
  std::string value;
  std::uint64_t seq = 0;

  static PageMessage ready() { return with(Kind::Ready, 0, PageEvent::Click); }
  static PageMessage painted() { return with(Kind::Painted, 0, PageEvent::Click); }
  static PageMessage click(NodeId node) { return with(Kind::Event, node, PageEvent::Click); }
  static PageMessage input(NodeId node, std::string value, std::uint64_t seq) {
    auto m = with(Kind::Event, node, PageEvent::Input);
    m.value = std::move(value);
    m.seq = seq;
    return m;
  }

  bool operator==(const PageMessage&) const = default;

 private:
  static PageMessage with(Kind kind, NodeId node, PageEvent event) {
    PageMessage m;
    m.kind = kind;
    m.node = node;
    m.event = event;
    return m;
  }
};

// Reads one message from the page. Anything malformed gives nothing; never throws.
std::optional<PageMessage> decode_page_message(std::string_view text) noexcept;
// The text the page sends for `message`.
std::string encode_page_message(const PageMessage& message);

struct Patch {
  enum class Kind : std::uint8_t {
    Reset,
    Element,
    Text,
    Insert,
    Remove,
    Attr,
    Unattr,
    Value,
    Disabled,
    SetText,
    Html,
    Listen,
    Unlisten,
    BodyClass,
  };
  Kind kind = Kind::Reset;
  NodeId id = 0;
  NodeId parent = 0;      // Insert
  NodeId before = 0;      // Insert
  std::string name;       // tag, attribute name or event name
  std::string text;       // text, attribute value, value or HTML
  bool flag = false;      // Disabled, Listen (stop)
  std::uint64_t seq = 0;  // Value

  static Patch reset() { return of(Kind::Reset, 0); }
  static Patch element(NodeId id, std::string tag) { return of(Kind::Element, id, std::move(tag)); }
  static Patch text_node(NodeId id, std::string text) {
    return of(Kind::Text, id, {}, std::move(text));
  }
  static Patch insert(NodeId parent, NodeId id, NodeId before) {
    auto p = of(Kind::Insert, id);
    p.parent = parent;
    p.before = before;
    return p;
  }
  static Patch remove(NodeId id) { return of(Kind::Remove, id); }
  static Patch attr(NodeId id, std::string name, std::string value) {
    return of(Kind::Attr, id, std::move(name), std::move(value));
  }
  static Patch unattr(NodeId id, std::string name) { return of(Kind::Unattr, id, std::move(name)); }
  static Patch value(NodeId id, std::string value, std::uint64_t seq) {
    auto p = of(Kind::Value, id, {}, std::move(value));
    p.seq = seq;
    return p;
  }
  static Patch disabled(NodeId id, bool disabled) {
    auto p = of(Kind::Disabled, id);
    p.flag = disabled;
    return p;
  }
  static Patch set_text(NodeId id, std::string text) {
    return of(Kind::SetText, id, {}, std::move(text));
  }
  static Patch html(NodeId id, std::string html) { return of(Kind::Html, id, {}, std::move(html)); }
  static Patch listen(NodeId id, std::string event, bool stop) {
    auto p = of(Kind::Listen, id, std::move(event));
    p.flag = stop;
    return p;
  }
  static Patch unlisten(NodeId id, std::string event) {
    return of(Kind::Unlisten, id, std::move(event));
  }
  static Patch body_class(std::string classes) {
    return of(Kind::BodyClass, 0, {}, std::move(classes));
  }

  bool operator==(const Patch&) const = default;

 private:
  static Patch of(Kind kind, NodeId id, std::string name = {}, std::string text = {}) {
    Patch p;
    p.kind = kind;
    p.id = id;
    p.name = std::move(name);
    p.text = std::move(text);
    return p;
  }
};

std::string encode_batch(const std::vector<Patch>& batch);
// Reads a batch; nothing when it is not one. Never throws.
std::optional<std::vector<Patch>> decode_batch(std::string_view text) noexcept;

const char* page_event_name(PageEvent event);

}  // namespace quillmoor
