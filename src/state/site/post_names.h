#pragma once

// What the name of a post file says in the layouts of static-site generators: a section
// page (`_index.md`), a page bundle (`name/index.md`), a language part (`post.fr.md`).
// Names are relative to their list's folder, with "/" separators.

#include <string>
#include <string_view>

namespace quillmoor {

// Posts are looked for this many folders deep at most.
inline constexpr int kMaxPostFolderDepth = 8;

// Whether an extension (without its dot) is one that Markdown files are named with: "md",
// "markdown", "mdown", "mkdn", "mkd", "mkdown".
bool is_markdown_extension(std::string_view extension);

// Hugo's section pages (`_index.md`, `_index.fr.md`) describe a folder; they are never posts.
bool is_section_page(std::string_view file_name);

// Whether the file is the text of a page bundle: `index.md` or `index.<lang>.md`.
bool is_bundle_index(std::string_view file_name);

// The language part of a name: "fr" for "post.fr.md" or "a/index.fr.md"; empty when there
// is none.
std::string_view language_part(std::string_view file_name);

// Whether a post of a folder holding both languages belongs to `lang`: its language part
// says so, or it has none and `lang` is the default language, "fr".
bool is_of_language(std::string_view file_name, std::string_view lang);

// The name without its language part: "a/index.md" for "a/index.fr.md".
std::string without_language_part(std::string_view file_name);

// The name a post goes by where it has no title: a bundle's folder ("my-post" for
// "2024/my-post/index.md"), otherwise the name itself.
std::string shown_name(std::string_view file_name);

// Whether `name` is a path inside a folder: one or more non-empty parts separated by "/",
// none of them "." or "..", no NUL, not absolute.
bool is_relative_inside(std::string_view name);

}  // namespace quillmoor
