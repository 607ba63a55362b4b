#pragma once

// Unicode text helpers for every layer. All text is UTF-8; "well-formed" means what the
// Unicode standard says: no overlong forms, no surrogates, nothing past U+10FFFF.

#include <string>
#include <string_view>

namespace quillmoor {

// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// What `to_valid_utf8` makes of a byte sequence that is not UTF-8.
enum class IllFormedBytes {
  // Each maximal ill-formed subsequence becomes one U+FFFD, as the standard recommends.
  Replace,
  // Each byte becomes the code point of the same value: the Latin-1 reading of that byte.
  Latin1,
};

// `text` with every ill-formed sequence repaired as `repair` says; well-formed text is
// returned unchanged.
std::string to_valid_utf8(std::string_view text, IllFormedBytes repair = IllFormedBytes::Replace);

// Whether `text` holds a control character (general category Cc: C0, DEL and C1) or a line
// or paragraph separator, all of which some reader may take for the end of a line.
// Ill-formed bytes are not characters and do not count.
bool has_control_character(std::string_view text);

// `text` as it may go into the log: every character that could end a line or move, colour
// or reorder what the terminal shows (control characters, line and paragraph separators,
// format characters such as the bidirectional overrides) is written as an escape ("\n",
// "\t", "\x1b", "\u{202e}"), as is each ill-formed byte ("\xff") and the backslash itself
// ("\\"), so that one log call stays one line and shows what the text holds.
std::string log_text(std::string_view text);

// `text` without the Unicode white space (the White_Space property) at either end.
// An ill-formed sequence stops the trimming on its side.
std::string_view trim_unicode_space(std::string_view text);

// `text` with its HTML character references shown as their characters: the numeric ones
// ("&#39;", "&#xE9;") and the common named ones ("&amp;", "&nbsp;", "&eacute;"). A reference
// that is unknown, malformed or names no character stays as written.
std::string decode_html_entities(std::string_view text);

// Full Unicode upper-casing with the root locale ("fr" -> "FR", "straße" -> "STRASSE").
std::string to_upper(std::string_view text);

// `text` as searches compare it: case folded, compatibility decomposed and without its
// combining marks, so that "eleve" is found in the form of "Élève" and "ﬁn" in "FIN".
// Ill-formed bytes are repaired first.
std::string fold_for_search(std::string_view text);

// The number of words in `text`, as ICU's word boundaries find them: runs of letters,
// digits, kana or ideographs; punctuation and Markdown marks are no words.
int count_words(std::string_view text);

}  // namespace quillmoor
