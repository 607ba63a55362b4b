#pragma once

#include <string_view>

namespace quillmoor {

// The application's whole stylesheet (stylesheet.css, embedded at build time). The root
// view puts it, verbatim, into the page's first element.
extern const std::string_view kStylesheet;

}  // namespace quillmoor
