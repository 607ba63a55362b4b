#include "ui/protocol.h"

#include <array>
#include <nlohmann/json.hpp>

namespace quillmoor {

namespace {

using Json = nlohmann::json;

// Text that is not valid UTF-8 (a damaged post file) is sent with replacement characters
// instead of failing the whole batch.
std::string dump(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

struct PatchName {
  Patch::Kind kind;
  std::string_view name;
};

constexpr std::array<PatchName, 14> kPatchNames{{
    {Patch::Kind::Reset, "reset"},
    {Patch::Kind::Element, "element"},
    {Patch::Kind::Text, "text"},
    {Patch::Kind::Insert, "insert"},
    {Patch::Kind::Remove, "remove"},
    {Patch::Kind::Attr, "attr"},
    {Patch::Kind::Unattr, "unattr"},
    {Patch::Kind::Value, "value"},
    {Patch::Kind::Disabled, "disabled"},
    {Patch::Kind::SetText, "set_text"},
    {Patch::Kind::Html, "html"},
    {Patch::Kind::Listen, "listen"},
    {Patch::Kind::Unlisten, "unlisten"},
    {Patch::Kind::BodyClass, "body_class"},
}};

std::string_view patch_name(Patch::Kind kind) {
  for (const auto& p : kPatchNames)
    if (p.kind == kind) return p.name;
  return "reset";
}

std::optional<Patch::Kind> patch_kind(std::string_view name) {
  for (const auto& p : kPatchNames)
    if (p.name == name) return p.kind;
  return std::nullopt;
}

std::optional<std::int64_t> node_id(const Json& j, bool allow_zero) {
  std::int64_t v = 0;
  if (j.is_number_unsigned()) {
    auto u = j.get<std::uint64_t>();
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
  return std::nullopt;
}

std::optional<Patch> decode_patch(const Json& j) {
  if (!j.is_array() || j.empty() || !j[0].is_string()) return std::nullopt;
  auto kind = patch_kind(j[0].get_ref<const std::string&>());
  if (!kind) return std::nullopt;
  Patch p;
  p.kind = *kind;
  auto id_at = [&](std::size_t i, NodeId& out, bool allow_zero) {
    if (j.size() <= i) return false;
    auto v = node_id(j[i], allow_zero);
    if (v) out = *v;
    return v.has_value();
  };
  auto text_at = [&](std::size_t i, std::string& out) {
    if (j.size() <= i || !j[i].is_string()) return false;
    out = j[i].get<std::string>();
    return true;
  };
  auto flag_at = [&](std::size_t i) {
    if (j.size() <= i || !j[i].is_boolean()) return false;
    p.flag = j[i].get<bool>();
    return true;
  };
  bool ok = true;
  switch (p.kind) {
    case Patch::Kind::Reset:
      break;
    case Patch::Kind::Element:
      ok = id_at(1, p.id, false) && text_at(2, p.name);
      break;
    case Patch::Kind::Text:
    case Patch::Kind::SetText:
    case Patch::Kind::Html:
      ok = id_at(1, p.id, false) && text_at(2, p.text);
      break;
    case Patch::Kind::Insert:
      ok = id_at(1, p.parent, true) && id_at(2, p.id, false) && id_at(3, p.before, true);
      break;
    case Patch::Kind::Remove:
      ok = id_at(1, p.id, false);
      break;
    case Patch::Kind::Attr:
      ok = id_at(1, p.id, false) && text_at(2, p.name) && text_at(3, p.text);
      break;
    case Patch::Kind::Unattr:
    case Patch::Kind::Unlisten:
      ok = id_at(1, p.id, false) && text_at(2, p.name);
      break;
    case Patch::Kind::Value:
      ok = id_at(1, p.id, false) && text_at(2, p.text) && j.size() > 3 && j[3].is_number_unsigned();
      if (ok) p.seq = j[3].get<std::uint64_t>();
      break;
    case Patch::Kind::Disabled:
      ok = id_at(1, p.id, false) && flag_at(2);
      break;
    case Patch::Kind::Listen:
      ok = id_at(1, p.id, false) && text_at(2, p.name) && flag_at(3);
      break;
    case Patch::Kind::BodyClass:
      ok = text_at(1, p.text);
      break;
  }
  if (!ok) return std::nullopt;
  return p;
}

}  // namespace

const char* page_event_name(PageEvent event) {
  return event == PageEvent::Input ? "input" : "click";
}

std::optional<PageMessage> decode_page_message(std::string_view text) noexcept {
  try {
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
    if (name != "event") return std::nullopt;
    m.kind = PageMessage::Kind::Event;
    auto node = j.find("node");
    auto event = j.find("event");
    if (node == j.end() || event == j.end() || !event->is_string()) return std::nullopt;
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
      if (seq != j.end()) {
        if (!seq->is_number_unsigned()) return std::nullopt;
        m.seq = seq->get<std::uint64_t>();
      }
    }
    return m;
  } catch (...) {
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
    case PageMessage::Kind::Event:
      j["type"] = "event";
      j["node"] = message.node;
      j["event"] = page_event_name(message.event);
      if (message.event == PageEvent::Input) {
        j["value"] = message.value;
        j["seq"] = message.seq;
      }
      break;
  }
  return dump(j);
}

namespace {

Json encode_patch(const Patch& p) {
  auto name = std::string(patch_name(p.kind));
  switch (p.kind) {
    case Patch::Kind::Reset:
      return Json::array({name});
    case Patch::Kind::Element:
      return Json::array({name, p.id, p.name});
    case Patch::Kind::Text:
    case Patch::Kind::SetText:
    case Patch::Kind::Html:
      return Json::array({name, p.id, p.text});
    case Patch::Kind::Insert:
      return Json::array({name, p.parent, p.id, p.before});
    case Patch::Kind::Remove:
      return Json::array({name, p.id});
    case Patch::Kind::Attr:
      return Json::array({name, p.id, p.name, p.text});
    case Patch::Kind::Unattr:
    case Patch::Kind::Unlisten:
      return Json::array({name, p.id, p.name});
    case Patch::Kind::Value:
      return Json::array({name, p.id, p.text, p.seq});
    case Patch::Kind::Disabled:
      return Json::array({name, p.id, p.flag});
    case Patch::Kind::Listen:
      return Json::array({name, p.id, p.name, p.flag});
    case Patch::Kind::BodyClass:
      return Json::array({name, p.text});
  }
  return Json::array({name});
}

}  // namespace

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
      if (!p) return std::nullopt;
      batch.push_back(std::move(*p));
    }
    return batch;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace quillmoor
