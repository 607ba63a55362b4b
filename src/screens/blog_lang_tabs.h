#pragma once

#include <string>

#include "ui/view.h"

namespace quillmoor {

// The "FR" / "EN" pair that sets a language cell, the active one marked "tab active".
// Reading the cell subscribes the view that renders the pair.
inline Element lang_tabs(const Cell<std::string>& lang) {
  const std::string& current = lang.get();
  auto tab = [&](const char* code, const char* label) {
    return button(current == code ? ".tab.active" : ".tab", label).on_click([lang, code] {
      lang.set(code);
    });
  };
  return div(".lang-tabs", {tab("fr", "FR"), tab("en", "EN")});
}

}  // namespace quillmoor
