#pragma once

#include <string_view>

#include "ui/host.h"

namespace quillmoor {

// Puts `text` on the system clipboard, exactly as given. Fire-and-forget: a refused
// write goes unnoticed.
void copy_to_clipboard(Host& host, std::string_view text);

}  // namespace quillmoor
