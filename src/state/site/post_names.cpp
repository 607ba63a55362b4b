/*
 * Takes post file names apart as text, without touching the disk. Most questions go through
 * markdown_stem and then bare_stem: "a/index.fr.md" gives "index.fr", then "index". A name without
 * a Markdown extension has an empty stem, so it is neither a section page nor a bundle and has no
 * language part. Returned views point into the name passed in and must not outlive it.
 */
#include "state/site/post_names.h"

namespace quillmoor {

// The match is exact, so "MD" is not accepted.
bool is_markdown_extension(std::string_view extension) {
  for (std::string_view known : {"md", "markdown", "mdown", "mkdn", "mkd", "mkdown"})
    if (extension == known) return true;
  return false;
}

namespace {

std::string_view last_part(std::string_view name) {
  const size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The extension of a Markdown name's last part, dot included (".md"), or empty.
std::string_view markdown_suffix(std::string_view file_name) {
  const std::string_view last = last_part(file_name);
  const size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view suffix = last.substr(dot);
  return is_markdown_extension(suffix.substr(1)) ? suffix : std::string_view();
}

// The stem of a Markdown name's last part ("index.fr" for "a/index.fr.md").
std::string_view markdown_stem(std::string_view file_name) {
  std::string_view last = last_part(file_name);
  const std::string_view suffix = markdown_suffix(last);
  if (suffix.empty()) return {};
  last.remove_suffix(suffix.size());
  return last;
}

// No list of languages is consulted: two or three lowercase ASCII letters are enough, and the
// digit in "post.v2.md" rules "v2" out.
bool is_language_code(std::string_view code) {
  if (code.size() < 2 || code.size() > 3) return false;
  for (char c : code)
    if (c < 'a' || c > 'z') return false;
  return true;
}

// The stem without its language part: "index" for "index.fr".
std::string_view bare_stem(std::string_view stem) {
  const size_t dot = stem.rfind('.');
  // A dot at the very start does not count, so ".fr" stays whole and the stem never becomes empty.
  if (dot == std::string_view::npos || dot == 0 || !is_language_code(stem.substr(dot + 1)))
    return stem;
  return stem.substr(0, dot);
}

}  // namespace

bool is_section_page(std::string_view file_name) {
  return bare_stem(markdown_stem(file_name)) == "_index";
}

bool is_bundle_index(std::string_view file_name) {
  return bare_stem(markdown_stem(file_name)) == "index";
}

std::string_view language_part(std::string_view file_name) {
  const std::string_view stem = markdown_stem(file_name);
  const std::string_view bare = bare_stem(stem);
  // The added 1 skips the dot: for "post.fr" the bare stem has 4 characters and the part starts at
  // 5.
  return bare.size() == stem.size() ? std::string_view() : stem.substr(bare.size() + 1);
}

bool is_of_language(std::string_view file_name, std::string_view lang) {
  const std::string_view part = language_part(file_name);
  return part.empty() ? lang == "fr" : part == lang;
}

std::string without_language_part(std::string_view file_name) {
  const std::string_view lang = language_part(file_name);
  if (lang.empty()) return std::string(file_name);
  // "name.fr.md" loses ".fr" just before its ".md".
  const std::string_view suffix = markdown_suffix(file_name);
  // For "a/index.fr.md" this keeps 13 - 3 - 2 - 1 = 7 characters, "a/index".
  std::string out(file_name.substr(0, file_name.size() - suffix.size() - lang.size() - 1));
  out += suffix;
  return out;
}

std::string shown_name(std::string_view file_name) {
  const size_t slash = file_name.rfind('/');
  // A bundle index with no folder in its name keeps its own name.
  if (slash == std::string_view::npos || !is_bundle_index(file_name)) return std::string(file_name);
  return std::string(last_part(file_name.substr(0, slash)));
}

bool is_relative_inside(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  for (std::string_view rest = name;;) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    // An empty part covers a leading, a doubled and a trailing slash alike.
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    rest.remove_prefix(slash + 1);
  }
}

}  // namespace quillmoor
