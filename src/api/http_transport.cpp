/*
 * Checks header text one byte at a time, so bytes from 0x80 up and an empty value pass.
 */
#include "api/http_transport.h"

namespace quillmoor {

bool valid_header_value(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7f) return false;
  }
  return true;
}

}  // namespace quillmoor
