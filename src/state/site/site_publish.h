#pragma once

// What Publish writes into a post: its front matter made published in the forms the file
// already uses, and the dated name Jekyll gives a published post.

#include <functional>
#include <string>
#include <string_view>

#include "state/local_date.h"

namespace quillmoor {

// Whether publishing sets the front matter's `draft` flag to false, as Hugo needs, or leaves
// the flag alone.
enum class DraftFlag { Clear, Keep };

// A front matter date `value`, as written (quotes included), moved to `now` in the same
// form: a bare date stays a bare date; a date-time keeps its separator, its precision and
// its zone form ("Z" is written in UTC, an offset as the local one in the same shape, no
// zone as local time). A value in any other form becomes today's bare date in its quotes.
std::string restamped_date(std::string_view value, const LocalTime& now);

// The text of a post once published. Only its front matter changes, as FrontMatter finds it
// (the reader ends it at the same line): `status`, when an entry of it says draft, becomes
// published in the quotes its first entry has; the first `date` takes `date` of its written
// value; with `DraftFlag::Clear` `draft` becomes false, added at the end of the top-level
// entries when absent. Other entries of those keys go (FrontMatter::with); a missing status
// or date is not added. Everything else stays byte for byte; a text without front matter is
// returned unchanged.
std::string published_front_matter(std::string_view text,
                                   const std::function<std::string(std::string_view)>& date,
                                   DraftFlag flag);

// The text of a generator's post once published: published_front_matter with the date
// restamped by `restamped_date`.
std::string generator_published_text(std::string_view text, const LocalTime& now, DraftFlag flag);

// The name Jekyll wants for a post published on `date` (YYYY-MM-DD): the file name of
// `relative_name` behind "YYYY-MM-DD-", in place of a date prefix it already has, with the
// folders before it kept ("sub/x.md" -> "sub/2024-03-05-x.md").
std::string dated_post_name(std::string_view relative_name, std::string_view date);

}  // namespace quillmoor
