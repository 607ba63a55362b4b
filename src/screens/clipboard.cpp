/*
 * Hands the host a string of its own, made from the view.
 */
#include "screens/clipboard.h"

#include <string>

namespace quillmoor {

void copy_to_clipboard(Host& host, std::string_view text) {
  host.copy_text(std::string(text));
}

}  // namespace quillmoor
