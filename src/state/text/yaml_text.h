#pragma once

// Text out of yaml-cpp nodes, for the readers of the project file and of front matter.

#include <yaml-cpp/yaml.h>

#include <string>

#include "state/text/text.h"

namespace quillmoor {

// The text of a scalar as UTF-8. yaml-cpp decodes the escapes \N and \_ to the single
// bytes 0x85 and 0xA0 rather than to the UTF-8 of U+0085 and U+00A0; left so, they would
// make every post written with such an author or tag unreadable. Every byte that is not
// part of a UTF-8 character is taken for the code point of the same value.
inline std::string yaml_scalar_text(const YAML::Node& node) {
  return to_valid_utf8(node.Scalar(), IllFormedBytes::Latin1);
}

}  // namespace quillmoor
