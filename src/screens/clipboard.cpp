#include "screens/clipboard.h"

namespace quillmoor {

std::string escape_template_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' || c == '`' || (c == '$' && i + 1 < text.size() && text[i + 1] == '{')) {
      out += '\\';
      out += c;
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

void copy_to_clipboard(Host& host, std::string_view text) {
  host.run_script("navigator.clipboard.writeText(`" + escape_template_literal(text) + "`)");
}

}  // namespace quillmoor
