#pragma once

// What an Element holds. Only the runtime and the element builders read this.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/protocol.h"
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
  // Inner HTML as a list of blocks whose concatenation is the markup; the page replaces
  // only the blocks that differ from the last ones it was given.
  std::optional<std::vector<std::string>> html_blocks;
  std::vector<Element> kids;

  // What the page's events on this element run: a click handler ignores the value; a
  // handler that stops keeps a click from reaching the element's ancestors.
  struct Handler {
    std::function<void(const std::string& value)> run;
    bool stops = false;
    explicit operator bool() const { return static_cast<bool>(run); }
  };
  std::array<Handler, kPageEvents.size()> handlers;
  Handler& handler(PageEvent event) { return handlers[static_cast<std::size_t>(event)]; }
  const Handler& handler(PageEvent event) const {
    return handlers[static_cast<std::size_t>(event)];
  }

  std::shared_ptr<detail::ViewDesc> view;  // View: the child view and its props

  std::uint64_t focus_request = 0;
  bool reveal = false;

  void set_attr(std::string name, std::string value);
};

}  // namespace quillmoor
