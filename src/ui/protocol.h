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
//   ["html", id, html]                 set the inner HTML (one of the two patches that parse
//                                      HTML)
//   ["html_blocks", id, at, count, [html, ...]]
//                                      inner HTML given as a list of blocks: replace `count`
//                                      blocks from block `at` by these, each parsed and
//                                      sanitized on its own; a node the patch has not yet
//                                      given blocks starts with none
//   ["listen", id, event, stop]        forward `event` ("click", "input", "key" or "scroll") of node
//                                      id; a click stops bubbling there when `stop` is true
//   ["unlisten", id, event]            stop forwarding `event` of node id
//   ["body_class", class]              set the body's class attribute; "" removes it
//   ["focus", id]                      give node id the keyboard focus
//   ["reveal", id]                     scroll node id into view, as little as needed
//
// Node ids are positive, never reused, and the body is 0. A patch naming an unknown node
// is skipped.
//
// Page -> runtime (one JSON object per message):
//   {"type":"ready"}   {"type":"painted"}
//   {"type":"event","node":N,"event":"click"}
//   {"type":"event","node":N,"event":"input","value":"...","seq":S}
//   {"type":"event","node":N,"event":"key","value":"ArrowDown"}
//                                      a key of the page's fixed list pressed while node N
//                                      itself has the focus
//   {"type":"event","node":N,"event":"scroll","value":"top height name:px ..."}
//                                      where node N is scrolled to and how tall its box
//                                      is, then the mean height of its children of each
//                                      `data-row` name; sent once a frame at most, when any
//                                      of it changed (a scroll, a resize, a new batch)
//   {"type":"key","key":"Ctrl+S"}      a keyboard shortcut of the page's fixed list
// `seq` counts the input events of one node in the page, from 1. Besides the controls
// users type into, a panel border's handle (an element with `data-width-var`) sends input
// events: the width in pixels it gave its panel, once per drag or key press.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillmoor {

using NodeId = std::int64_t;

enum class PageEvent : std::uint8_t { Click, Input, Key, Scroll };
inline constexpr std::array kPageEvents{PageEvent::Click, PageEvent::Input, PageEvent::Key,
                                        PageEvent::Scroll};

struct PageMessage {
  enum class Kind : std::uint8_t { Ready, Painted, Event, Key };
  Kind kind = Kind::Ready;
  NodeId node = 0;
  PageEvent event = PageEvent::Click;
  std::string value;  // an input's value, a key's name ("Ctrl+S", "ArrowDown") or a scroll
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
  static PageMessage element_key(NodeId node, std::string name) {
    auto m = with(Kind::Event, node, PageEvent::Key);
    m.value = std::move(name);
    return m;
  }
  static PageMessage scroll(NodeId node, std::string where) {
    auto m = with(Kind::Event, node, PageEvent::Scroll);
    m.value = std::move(where);
    return m;
  }
  static PageMessage key(std::string name) {
    auto m = with(Kind::Key, 0, PageEvent::Click);
    m.value = std::move(name);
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

// One patch of a batch: one struct per kind, each written as the row of the table above
// that carries its `kName`.
namespace patch {

struct Reset {
  static constexpr std::string_view kName = "reset";
  bool operator==(const Reset&) const = default;
};
struct CreateElement {
  static constexpr std::string_view kName = "element";
  NodeId id = 0;
  std::string tag;
  bool operator==(const CreateElement&) const = default;
};
struct CreateText {
  static constexpr std::string_view kName = "text";
  NodeId id = 0;
  std::string text;
  bool operator==(const CreateText&) const = default;
};
struct Insert {
  static constexpr std::string_view kName = "insert";
  NodeId parent = 0;
  NodeId id = 0;
  NodeId before = 0;
  bool operator==(const Insert&) const = default;
};
struct Remove {
  static constexpr std::string_view kName = "remove";
  NodeId id = 0;
  bool operator==(const Remove&) const = default;
};
struct SetAttr {
  static constexpr std::string_view kName = "attr";
  NodeId id = 0;
  std::string name;
  std::string value;
  bool operator==(const SetAttr&) const = default;
};
struct RemoveAttr {
  static constexpr std::string_view kName = "unattr";
  NodeId id = 0;
  std::string name;
  bool operator==(const RemoveAttr&) const = default;
};
struct SetValue {
  static constexpr std::string_view kName = "value";
  NodeId id = 0;
  std::string value;
  std::uint64_t seq = 0;
  bool operator==(const SetValue&) const = default;
};
struct SetDisabled {
  static constexpr std::string_view kName = "disabled";
  NodeId id = 0;
  bool disabled = false;
  bool operator==(const SetDisabled&) const = default;
};
struct SetText {
  static constexpr std::string_view kName = "set_text";
  NodeId id = 0;
  std::string text;
  bool operator==(const SetText&) const = default;
};
struct SetHtml {
  static constexpr std::string_view kName = "html";
  NodeId id = 0;
  std::string html;
  bool operator==(const SetHtml&) const = default;
};
struct SpliceHtml {
  static constexpr std::string_view kName = "html_blocks";
  NodeId id = 0;
  std::uint64_t at = 0;
  std::uint64_t count = 0;
  std::vector<std::string> blocks;
  bool operator==(const SpliceHtml&) const = default;
};
struct Listen {
  static constexpr std::string_view kName = "listen";
  NodeId id = 0;
  PageEvent event = PageEvent::Click;
  bool stop = false;
  bool operator==(const Listen&) const = default;
};
struct Unlisten {
  static constexpr std::string_view kName = "unlisten";
  NodeId id = 0;
  PageEvent event = PageEvent::Click;
  bool operator==(const Unlisten&) const = default;
};
struct SetBodyClass {
  static constexpr std::string_view kName = "body_class";
  std::string classes;
  bool operator==(const SetBodyClass&) const = default;
};
struct Focus {
  static constexpr std::string_view kName = "focus";
  NodeId id = 0;
  bool operator==(const Focus&) const = default;
};
struct Reveal {
  static constexpr std::string_view kName = "reveal";
  NodeId id = 0;
  bool operator==(const Reveal&) const = default;
};

}  // namespace patch

using Patch = std::variant<patch::Reset, patch::CreateElement, patch::CreateText, patch::Insert,
                           patch::Remove, patch::SetAttr, patch::RemoveAttr, patch::SetValue,
                           patch::SetDisabled, patch::SetText, patch::SetHtml, patch::SpliceHtml,
                           patch::Listen, patch::Unlisten, patch::SetBodyClass, patch::Focus,
                           patch::Reveal>;

std::string encode_batch(const std::vector<Patch>& batch);
// Reads a batch; nothing when it is not one. Never throws.
std::optional<std::vector<Patch>> decode_batch(std::string_view text) noexcept;

// The event's name on the wire: "click", "input" or "key".
const char* page_event_name(PageEvent event);

}  // namespace quillmoor
