#pragma once

#include <string>
#include <string_view>

namespace quillmoor {

// Turns a title into a file-name slug: lower-cased, French accents folded, spaces and
// underscores made hyphens, every other character that is not a letter or a digit dropped,
// hyphens collapsed. "L'été 2024: 10 idées!" gives "lete-2024-10-idees". May be empty.
std::string slugify(std::string_view title);

}  // namespace quillmoor
