/*
 * Translates page messages and patch batches between C++ values and JSON text. A batch is an array
 * of patches, and each patch is itself an array: its name first, then its items. Encoding and
 * decoding both take the items from `items`, so a field's place in that list is its place in the
 * text. Decoding is strict and gives nullopt for malformed input, never a partly filled result.
 * Encoding checks nothing, so it can write a message that decoding would refuse.
 */
#include "ui/protocol.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace quillmoor {

namespace {

using Json = nlohmann::json;

// Key names are short ("Ctrl+Shift+F", "ArrowDown"); anything longer is not one.
constexpr std::size_t kMaxKeyName = 32;
// A scroll report is two numbers and a few row heights.
constexpr std::size_t kMaxScrollReport = 512;

// Text that is not valid UTF-8 (a damaged post file) is sent with replacement characters
// instead of failing the whole batch.
std::string dump(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Accepts whole numbers from 1 (or 0 with `allow_zero`) to INT64_MAX. The parser stores
// non-negative integers as unsigned, so 7 takes the first branch and -1 the second, where the
// range check at the end refuses it. 1.0 is a float and "7" a string, so neither is an id.
std::optional<std::int64_t> node_id(const Json& j, bool allow_zero) {
  std::int64_t v = 0;
  if (j.is_number_unsigned()) {
    auto u = j.get<std::uint64_t>();
    // Compared before the cast: 9223372036854775808, one past INT64_MAX, would not fit the signed
    // type.
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    v = static_cast<std::int64_t>(u);
  } else if (j.is_number_integer()) {
    v = j.get<std::int64_t>();
  } else {
    return std::nullopt;
  }
  if (v < 0 || (v == 0 && !allow_zero)) return std::nullopt;
  return v;
}

std::optional<PageEvent> page_event(std::string_view name) {
  if (name == "click") return PageEvent::Click;
  if (name == "input") return PageEvent::Input;
  if (name == "key") return PageEvent::Key;
  if (name == "scroll") return PageEvent::Scroll;
  return std::nullopt;
}

// A node id among a patch's items; 0 (the body, or "at the end") only where it may be.
template <class Id>
struct NodeItem {
  Id& id;
  bool zero_ok = false;
};
// `Id` is deduced as const when the patch is const, so the same call in `items` gives a writable
// item for reading and a read-only one for writing. `zero_ok` matters only when reading.
template <class Id>
NodeItem<Id> node(Id& id, bool zero_ok = false) {
  return {id, zero_ok};
}

// The items of each kind of patch after its name, in the order of the table: one list
// that both reading and writing follow. `p` is a patch, const when writing.
auto items(auto& p) {
  using namespace patch;
  using P = std::remove_cvref_t<decltype(p)>;
  // `make_tuple` turns each `std::ref` into a plain reference, so the tuple points into `p` and
  // must not outlive it. Reordering the items of a patch changes the format, which the page's end
  // has to follow.
  if constexpr (std::is_same_v<P, Reset>)
    return std::tuple<>();
  else if constexpr (std::is_same_v<P, CreateElement>)
    return std::make_tuple(node(p.id), std::ref(p.tag));
  else if constexpr (std::is_same_v<P, CreateText> || std::is_same_v<P, SetText>)
    return std::make_tuple(node(p.id), std::ref(p.text));
  else if constexpr (std::is_same_v<P, Insert>)
    return std::make_tuple(node(p.parent, true), node(p.id), node(p.before, true));
  else if constexpr (std::is_same_v<P, Remove> || std::is_same_v<P, Focus> ||
                     std::is_same_v<P, Reveal>)
    return std::make_tuple(node(p.id));
  else if constexpr (std::is_same_v<P, SetAttr>)
    return std::make_tuple(node(p.id), std::ref(p.name), std::ref(p.value));
  else if constexpr (std::is_same_v<P, RemoveAttr>)
    return std::make_tuple(node(p.id), std::ref(p.name));
  else if constexpr (std::is_same_v<P, SetValue>)
    return std::make_tuple(node(p.id), std::ref(p.value), std::ref(p.seq));
  else if constexpr (std::is_same_v<P, SetDisabled>)
    return std::make_tuple(node(p.id), std::ref(p.disabled));
  else if constexpr (std::is_same_v<P, SetHtml>)
    return std::make_tuple(node(p.id), std::ref(p.html));
  else if constexpr (std::is_same_v<P, SpliceHtml>)
    return std::make_tuple(node(p.id), std::ref(p.at), std::ref(p.count), std::ref(p.blocks));
  else if constexpr (std::is_same_v<P, Listen>)
    return std::make_tuple(node(p.id), std::ref(p.event), std::ref(p.stop));
  else if constexpr (std::is_same_v<P, Unlisten>)
    return std::make_tuple(node(p.id), std::ref(p.event));
  else if constexpr (std::is_same_v<P, SetBodyClass>)
    return std::make_tuple(std::ref(p.classes));
  else
    static_assert(sizeof(P) == 0, "a patch without its items");
}

// `out` is a copy, but its `id` is a reference, so the assignment reaches the patch itself.
bool read_item(const Json& j, NodeItem<NodeId> out) {
  auto v = node_id(j, out.zero_ok);
  if (v) out.id = *v;
  return v.has_value();
}
bool read_item(const Json& j, std::string& out) {
  if (!j.is_string()) return false;
  out = j.get<std::string>();
  return true;
}
bool read_item(const Json& j, bool& out) {
  if (!j.is_boolean()) return false;
  out = j.get<bool>();
  return true;
}
bool read_item(const Json& j, std::uint64_t& out) {
  if (!j.is_number_unsigned()) return false;
  out = j.get<std::uint64_t>();
  return true;
}
// May leave `out` partly filled when a later element is not a string; `read_patch` then drops the
// whole patch.
bool read_item(const Json& j, std::vector<std::string>& out) {
  if (!j.is_array()) return false;
  out.clear();
  for (const Json& item : j) {
    if (!item.is_string()) return false;
    out.push_back(item.get<std::string>());
  }
  return true;
}
bool read_item(const Json& j, PageEvent& out) {
  auto e = j.is_string() ? page_event(j.get_ref<const std::string&>()) : std::nullopt;
  if (e) out = *e;
  return e.has_value();
}

Json write_item(NodeItem<const NodeId> in) {
  return in.id;
}
// Preferred to the template below, which would write the enum as its number, a form `read_item`
// refuses.
Json write_item(PageEvent in) {
  return page_event_name(in);
}
template <class T>
Json write_item(const T& in) {
  return in;
}

// Reads the items after the name into `p`; items past the ones it has are ignored.
template <class P>
bool read(const Json& j, P& p) {
  // Item 0 is the patch's name, already matched by the caller.
  std::size_t i = 1;
  // The fold runs left to right and stops at the first failure, so `i` stays in step with the
  // items. An Insert needs four entries: with only three, `i` reaches 3 and the size check fails
  // before `j[3]` is touched.
  return std::apply(
      [&](auto&&... item) { return ((i < j.size() && read_item(j[i++], item)) && ...); }, items(p));
}

// Tries each kind of patch in turn for the one `name` names.
template <std::size_t... I>
std::optional<Patch> read_patch(const Json& j, std::string_view name, std::index_sequence<I...>) {
  std::optional<Patch> out;
  auto try_kind = [&]<std::size_t K>() {
    using Kind = std::variant_alternative_t<K, Patch>;
    if (name != Kind::kName) return false;
    Kind p;
    if (read(j, p)) out = std::move(p);
    // True means the name matched, even if the items were bad: the search ends and `out` stays
    // empty, the same result as for an unknown name.
    return true;
  };
  (try_kind.template operator()<I>() || ...);
  return out;
}

std::optional<Patch> decode_patch(const Json& j) {
  if (!j.is_array() || j.empty() || !j[0].is_string()) return std::nullopt;
  return read_patch(j, j[0].get_ref<const std::string&>(),
                    std::make_index_sequence<std::variant_size_v<Patch>>());
}

}  // namespace

// Has to stay the inverse of `page_event`: a name that function does not know would make decoding
// refuse the event.
const char* page_event_name(PageEvent event) {
  switch (event) {
    case PageEvent::Input:
      return "input";
    case PageEvent::Key:
      return "key";
    case PageEvent::Scroll:
      return "scroll";
    case PageEvent::Click:
      break;
  }
  return "click";
}

std::optional<PageMessage> decode_page_message(std::string_view text) noexcept {
  try {
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // fails the next check.
    auto j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (!j.is_object()) return std::nullopt;
    auto type = j.find("type");
    if (type == j.end() || !type->is_string()) return std::nullopt;
    const auto& name = type->get_ref<const std::string&>();
    PageMessage m;
    if (name == "ready") {
      m.kind = PageMessage::Kind::Ready;
      return m;
    }
    if (name == "painted") {
      m.kind = PageMessage::Kind::Painted;
      return m;
    }
    if (name == "key") {
      auto key = j.find("key");
      if (key == j.end() || !key->is_string()) return std::nullopt;
      m.kind = PageMessage::Kind::Key;
      m.value = key->get<std::string>();
      // Sizes are counted in bytes: 32 pass, 33 are refused.
      if (m.value.empty() || m.value.size() > kMaxKeyName) return std::nullopt;
      return m;
    }
    if (name != "event") return std::nullopt;
    m.kind = PageMessage::Kind::Event;
    auto node = j.find("node");
    auto event = j.find("event");
    if (node == j.end() || event == j.end() || !event->is_string()) return std::nullopt;
    // Events need a real element, so node 0, which some patch items allow, is refused here.
    auto id = node_id(*node, false);
    auto kind = page_event(event->get_ref<const std::string&>());
    if (!id || !kind) return std::nullopt;
    m.node = *id;
    m.event = *kind;
    if (m.event == PageEvent::Input) {
      auto value = j.find("value");
      if (value == j.end() || !value->is_string()) return std::nullopt;
      m.value = value->get<std::string>();
      auto seq = j.find("seq");
      // `seq` may be absent, which leaves the default, but a present one of the wrong type, such
      // as -1 or "3", refuses the whole message.
      if (seq != j.end()) {
        if (!seq->is_number_unsigned()) return std::nullopt;
        m.seq = seq->get<std::uint64_t>();
      }
    } else if (m.event == PageEvent::Key) {
      auto value = j.find("value");
      if (value == j.end() || !value->is_string()) return std::nullopt;
      m.value = value->get<std::string>();
      if (m.value.empty() || m.value.size() > kMaxKeyName) return std::nullopt;
    } else if (m.event == PageEvent::Scroll) {
      auto value = j.find("value");
      if (value == j.end() || !value->is_string()) return std::nullopt;
      m.value = value->get<std::string>();
      // Unlike a key name, a scroll report may be empty.
      if (m.value.size() > kMaxScrollReport) return std::nullopt;
    }
    return m;
  } catch (...) {
    // Anything still thrown, such as a failed allocation, ends here, since leaving a noexcept
    // function by exception would terminate the program.
    return std::nullopt;
  }
}

std::string encode_page_message(const PageMessage& message) {
  Json j;
  switch (message.kind) {
    case PageMessage::Kind::Ready:
      j["type"] = "ready";
      break;
    case PageMessage::Kind::Painted:
      j["type"] = "painted";
      break;
    case PageMessage::Kind::Key:
      j["type"] = "key";
      j["key"] = message.value;
      break;
    case PageMessage::Kind::Event:
      j["type"] = "event";
      j["node"] = message.node;
      j["event"] = page_event_name(message.event);
      if (message.event == PageEvent::Input) {
        j["value"] = message.value;
        // Written every time, although decoding also accepts an input event without it.
        j["seq"] = message.seq;
      } else if (message.event == PageEvent::Key || message.event == PageEvent::Scroll) {
        j["value"] = message.value;
      }
      break;
  }
  return dump(j);
}

namespace {

Json encode_patch(const Patch& patch) {
  return std::visit(
      [](const auto& p) {
        auto out = Json::array({std::string(p.kName)});
        // The comma fold appends the items in the order in which `read` takes them.
        std::apply([&](const auto&... item) { (out.push_back(write_item(item)), ...); }, items(p));
        return out;
      },
      patch);
}

}  // namespace

// An empty batch becomes "[]", which decodes to an empty vector and not to nullopt.
std::string encode_batch(const std::vector<Patch>& batch) {
  auto out = Json::array();
  for (const auto& p : batch) out.push_back(encode_patch(p));
  return dump(out);
}

std::optional<std::vector<Patch>> decode_batch(std::string_view text) noexcept {
  try {
    auto j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (!j.is_array()) return std::nullopt;
    std::vector<Patch> batch;
    batch.reserve(j.size());
    for (const auto& op : j) {
      auto p = decode_patch(op);
      // One bad patch refuses the whole batch, because later patches may depend on the nodes it
      // was to create.
      if (!p) return std::nullopt;
      batch.push_back(std::move(*p));
    }
    return batch;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace quillmoor
