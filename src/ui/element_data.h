#pragma once

// What an Element holds. Only the runtime and the element builders read this.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/view.h"

namespace quillmoor {

struct Element::Data {
  enum class Kind : std::uint8_t { Nothing, Tag, Text, View, Fragment, BodyClass };

  Kind kind = Kind::Nothing;
  std::string tag;   // Tag: the element name
  std::string text;  // Text: the node's text; BodyClass: the class
  std::string key;
  bool keyed = false;

  // Attributes in the order first set; `class` and `style` are attributes too.
  std::vector<std::pair<std::string, std::string>> attrs;
  std::optional<std::string> value;
  bool disabled = false;
  std::optional<std::string> html;
  std::vector<Element> kids;

  std::function<void()> on_click;
  bool click_stops = false;
  std::function<void(const std::string&)> on_input;

  std::shared_ptr<detail::ViewDesc> view;  // View: the child view and its props

  void set_attr(std::string name, std::string value);
};

}  // namespace quillmoor
