#pragma once

// How long a social post is, counted the way each network counts it, and where LinkedIn
// folds a post behind "…see more".

#include <cstddef>
#include <string_view>

namespace quillmoor {

inline constexpr int kLinkedInLimit = 3000;
inline constexpr int kXLimit = 280;
// LinkedIn shows about this many characters, and at most three lines, before "…see more".
inline constexpr int kLinkedInFoldCharacters = 210;
inline constexpr int kLinkedInFoldLines = 3;

// The length X gives `text`: after NFC normalisation, every http(s) or www. URL counts 23;
// an emoji (a whole sequence, joiners and modifiers included) counts 2; any other code point
// counts 1 in the Latin, general punctuation and spacing ranges (U+0000–U+10FF, U+2000–U+200D,
// U+2010–U+201F, U+2032–U+2037) and 2 elsewhere.
int x_weighted_length(std::string_view text);

// The length LinkedIn gives `text`: its user-perceived characters (grapheme clusters).
int linkedin_length(std::string_view text);

// The byte offset where LinkedIn folds `text`: after `kLinkedInFoldCharacters` characters or
// at the end of the third line, whichever comes first; `text.size()` when all of it shows.
// Never inside a character; trailing white space alone is not folded away. `text` is
// well-formed UTF-8, as every post text is once read.
std::size_t linkedin_fold(std::string_view text);

}  // namespace quillmoor
