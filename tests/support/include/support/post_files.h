#pragma once

// Post files as the program writes them, to lay out in a test's project.

#include <string>
#include <string_view>

namespace quillmoor::test {

// The text of a blog post file with a quoted front matter and a body.
struct PostText {
  std::string_view title = "A post";
  std::string_view description = "About it";
  std::string_view date = "2025-01-10";
  std::string_view lang = "fr";
  std::string_view status = "draft";
  std::string_view body = "Body.";
};
std::string post_text(const PostText& post);

// A usable project file (quillmoor.yaml), so that opening the project writes none and no
// notice about one shows.
inline constexpr const char* kUsableProjectFile =
    "site_name: S\nsite_url: https://s.example\nauthor: A\ndefault_tags: []\n"
    "system_prompt: Write.\nsocial_enabled: true\n";

// The text of a LinkedIn post file.
std::string linkedin_file(std::string_view topic, std::string_view date, std::string_view body,
                          std::string_view status = "draft", std::string_view lang = "fr");

}  // namespace quillmoor::test
