#include "ui/protocol.h"

#include <nlohmann/json.hpp>
#include <utility>
#include <variant>

namespace quillmoor {

namespace {

using Json = nlohmann::json;

// Text that is not valid UTF-8 (a damaged post file) is sent with replacement characters
// instead of failing the whole batch.
std::string dump(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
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

// Reads the items of one patch after its name, in order. Items past the ones a patch has
// are ignored.
class Items {
 public:
  explicit Items(const Json& j) : m_j(j) {}

  Items& id(NodeId& out, bool allow_zero = false) {
    auto v = m_ok && m_i < m_j.size() ? node_id(m_j[m_i++], allow_zero) : std::nullopt;
    if (v) out = *v;
    m_ok = m_ok && v;
    return *this;
  }
  Items& text(std::string& out) {
    return take([&](const Json& v) {
      if (!v.is_string()) return false;
      out = v.get<std::string>();
      return true;
    });
  }
  Items& flag(bool& out) {
    return take([&](const Json& v) {
      if (!v.is_boolean()) return false;
      out = v.get<bool>();
      return true;
    });
  }
  Items& seq(std::uint64_t& out) {
    return take([&](const Json& v) {
      if (!v.is_number_unsigned()) return false;
      out = v.get<std::uint64_t>();
      return true;
    });
  }
  Items& event(PageEvent& out) {
    return take([&](const Json& v) {
      auto e = v.is_string() ? page_event(v.get_ref<const std::string&>()) : std::nullopt;
      if (e) out = *e;
      return e.has_value();
    });
  }
  bool ok() const { return m_ok; }

 private:
  template <class F>
  Items& take(F&& read) {
    m_ok = m_ok && m_i < m_j.size() && read(m_j[m_i++]);
    return *this;
  }

  const Json& m_j;
  std::size_t m_i = 1;
  bool m_ok = true;
};

// The items of each kind of patch, read and written in the order of the table.
bool read(Items&, patch::Reset&) {
  return true;
}
bool read(Items& in, patch::CreateElement& p) {
  return in.id(p.id).text(p.tag).ok();
}
bool read(Items& in, patch::CreateText& p) {
  return in.id(p.id).text(p.text).ok();
}
bool read(Items& in, patch::Insert& p) {
  return in.id(p.parent, true).id(p.id).id(p.before, true).ok();
}
bool read(Items& in, patch::Remove& p) {
  return in.id(p.id).ok();
}
bool read(Items& in, patch::SetAttr& p) {
  return in.id(p.id).text(p.name).text(p.value).ok();
}
bool read(Items& in, patch::RemoveAttr& p) {
  return in.id(p.id).text(p.name).ok();
}
bool read(Items& in, patch::SetValue& p) {
  return in.id(p.id).text(p.value).seq(p.seq).ok();
}
bool read(Items& in, patch::SetDisabled& p) {
  return in.id(p.id).flag(p.disabled).ok();
}
bool read(Items& in, patch::SetText& p) {
  return in.id(p.id).text(p.text).ok();
}
bool read(Items& in, patch::SetHtml& p) {
  return in.id(p.id).text(p.html).ok();
}
bool read(Items& in, patch::Listen& p) {
  return in.id(p.id).event(p.event).flag(p.stop).ok();
}
bool read(Items& in, patch::Unlisten& p) {
  return in.id(p.id).event(p.event).ok();
}
bool read(Items& in, patch::SetBodyClass& p) {
  return in.text(p.classes).ok();
}

Json items(const patch::Reset&) {
  return Json::array();
}
Json items(const patch::CreateElement& p) {
  return Json::array({p.id, p.tag});
}
Json items(const patch::CreateText& p) {
  return Json::array({p.id, p.text});
}
Json items(const patch::Insert& p) {
  return Json::array({p.parent, p.id, p.before});
}
Json items(const patch::Remove& p) {
  return Json::array({p.id});
}
Json items(const patch::SetAttr& p) {
  return Json::array({p.id, p.name, p.value});
}
Json items(const patch::RemoveAttr& p) {
  return Json::array({p.id, p.name});
}
Json items(const patch::SetValue& p) {
  return Json::array({p.id, p.value, p.seq});
}
Json items(const patch::SetDisabled& p) {
  return Json::array({p.id, p.disabled});
}
Json items(const patch::SetText& p) {
  return Json::array({p.id, p.text});
}
Json items(const patch::SetHtml& p) {
  return Json::array({p.id, p.html});
}
Json items(const patch::Listen& p) {
  return Json::array({p.id, page_event_name(p.event), p.stop});
}
Json items(const patch::Unlisten& p) {
  return Json::array({p.id, page_event_name(p.event)});
}
Json items(const patch::SetBodyClass& p) {
  return Json::array({p.classes});
}

// Tries each kind of patch in turn for the one `name` names.
template <std::size_t... I>
std::optional<Patch> read_patch(std::string_view name, Items& in, std::index_sequence<I...>) {
  std::optional<Patch> out;
  auto try_kind = [&]<std::size_t K>() {
    using Kind = std::variant_alternative_t<K, Patch>;
    if (name != Kind::kName) return false;
    Kind p;
    if (read(in, p)) out = std::move(p);
    return true;
  };
  (try_kind.template operator()<I>() || ...);
  return out;
}

std::optional<Patch> decode_patch(const Json& j) {
  if (!j.is_array() || j.empty() || !j[0].is_string()) return std::nullopt;
  Items in(j);
  return read_patch(j[0].get_ref<const std::string&>(), in,
                    std::make_index_sequence<std::variant_size_v<Patch>>());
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

Json encode_patch(const Patch& patch) {
  return std::visit(
      [](const auto& p) {
        auto out = Json::array({std::string(p.kName)});
        for (auto& item : items(p)) out.push_back(std::move(item));
        return out;
      },
      patch);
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
