#pragma once

#include <string>
#include <string_view>

#include "ui/host.h"

namespace quillmoor {

// Escapes `text` for a JavaScript template literal: backslashes, then backticks, then
// "${". A carriage return is written as "\r" too, because a template literal would
// otherwise turn it into a line feed and the copy would not be exact.
std::string escape_template_literal(std::string_view text);

// Puts `text` on the system clipboard through the page. Fire-and-forget: a refused write
// goes unnoticed.
void copy_to_clipboard(Host& host, std::string_view text);

}  // namespace quillmoor
