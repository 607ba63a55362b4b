/*
 * Builds the text of post files for tests: quoted front matter between two --- lines, a blank
 * line, then the body.
 */
#include "support/post_files.h"

#include <fmt/format.h>

namespace quillmoor::test {

std::string post_text(const PostText& post) {
  // Values are inserted as given, so a caller must escape a double quote inside a title itself.
  return fmt::format(
      "---\ntitle: \"{}\"\ndescription: \"{}\"\ndate: \"{}\"\nlang: \"{}\"\nstatus: "
      "\"{}\"\n---\n\n{}",
      post.title, post.description, post.date, post.lang, post.status, post.body);
}

std::string linkedin_file(std::string_view topic, std::string_view date, std::string_view body,
                          std::string_view status, std::string_view lang) {
  return fmt::format("---\ntopic: \"{}\"\ndate: \"{}\"\nlang: \"{}\"\nstatus: \"{}\"\n---\n\n{}",
                     topic, date, lang, status, body);
}

}  // namespace quillmoor::test
