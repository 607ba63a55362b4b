// Reading post files from disk: read_post, read_linkedin_post, the folder lists and
// opening a project over arbitrary bytes. The input is the post file, optionally followed by a
// NUL byte and the text of its social sidecar. A post is read exactly when it is UTF-8, its
// fields are the values of its front matter as shown, and the sidecar counts only when it
// is a JSON object with the two string members. Bounded by the project folder, the readers
// read the same, follow a link to a post inside the project and none that leads out.

#include <array>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "state/disk/files.h"
#include "state/project/post_reader.h"
#include "state/project/project_store.h"
#include "state/site/front_matter.h"
#include "state/text/text.h"

namespace {

using namespace quillmoor;

std::optional<SocialPosts> expected_social(std::string_view sidecar) {
  if (!is_valid_utf8(sidecar)) return std::nullopt;
  try {
    const auto json = nlohmann::json::parse(sidecar);
    const auto linkedin = json.find("linkedin");
    const auto twitter = json.find("twitter");
    if (!json.is_object() || linkedin == json.end() || twitter == json.end() ||
        !linkedin->is_string() || !twitter->is_string())
      return std::nullopt;
    return SocialPosts{linkedin->get<std::string>(), twitter->get<std::string>()};
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// The values the front matter of `text` gives `keys`.
template <size_t N>
std::array<std::optional<std::string>, N> values_of(std::string_view text,
                                                    const std::array<std::string_view, N>& keys) {
  return front_matter_values(find_front_matter(text), keys);
}

// Whether `post` was read exactly when `text` is UTF-8; then the fields shared by both kinds
// of post are checked against the front matter and the caller checks the rest. Both are
// read for the French queue, whose defaults are "fr" and "draft".
template <class P>
bool read_when_utf8(const std::optional<P>& post, std::string_view text) {
  if (!is_valid_utf8(text)) {
    fuzz::check(!post, "a file that is not UTF-8 is left out");
    return false;
  }
  fuzz::check(post.has_value(), "a UTF-8 file is read");
  fuzz::check_equal(post->body, find_front_matter(text).body, "the body follows the front matter");
  fuzz::check_equal(post->file_name, "post.md", "file name");
  const auto [date, lang, status] =
      values_of(text, std::array<std::string_view, 3>{"date", "lang", "status"});
  fuzz::check_equal(post->date, display_date(date, "post.md"), "date");
  fuzz::check_equal(post->lang, lang.value_or("fr"), "lang");
  fuzz::check_equal(post->status, status.value_or("draft"), "status");
  return true;
}

void check_post(const std::optional<Post>& post, std::string_view text,
                const std::optional<SocialPosts>& social, const std::string& folder) {
  if (!read_when_utf8(post, text)) return;
  const auto [title, description] =
      values_of(text, std::array<std::string_view, 2>{"title", "description"});
  fuzz::check_equal(post->raw, text, "raw is the whole file");
  fuzz::check_equal(post->title, title ? decode_html_entities(*title) : "post.md", "title");
  fuzz::check_equal(post->description, decode_html_entities(description.value_or("")),
                    "description");
  fuzz::check_equal(post->folder, folder, "the folder the post was read from");
  fuzz::check(post->social == social, "the sidecar counts when it holds both teasers");
}

void check_linkedin_post(const std::optional<LinkedInPost>& post, std::string_view text) {
  if (!read_when_utf8(post, text)) return;
  const auto [topic] = values_of(text, std::array<std::string_view, 1>{"topic"});
  fuzz::check_equal(post->topic, topic.value_or("post.md"), "topic");
}

// `project` holds the post file `target` (a blog post, read as the French queue reads it):
// links to it inside the project read as without bounds, while a link to its copy outside
// and a folder link that leads out read nothing.
void check_bounds(const std::string& project, const std::string& target, std::string_view text) {
  const FolderBounds within(project);
  const std::string links = project + "/links";
  const std::string outside = fuzz::fresh_folder("outside");
  fuzz::write_file(outside + "/post.md", text);
  fuzz::check(create_directories(links).has_value(), "set-up: folders");
  std::error_code ec;
  std::filesystem::create_symlink(target, links + "/inside.md", ec);
  std::filesystem::create_symlink(outside + "/post.md", links + "/outside.md", ec);
  std::filesystem::create_directory_symlink(outside, project + "/away", ec);
  fuzz::check(!ec, "set-up: links");

  const std::optional<Post> inside = read_post(links + "/inside.md");
  fuzz::check(read_post(links + "/inside.md", {}, &within) == inside,
              "a link inside the project reads as without bounds");
  fuzz::check(read_post(links + "/outside.md").has_value() == inside.has_value(),
              "set-up: the outside copy reads without bounds");
  fuzz::check(!read_post(links + "/outside.md", {}, &within),
              "a link out of the project is not read");
  const std::vector<Post> listed = list_posts(links, {}, {}, nullptr, &within);
  fuzz::check(listed.size() == (inside ? 1u : 0u) &&
                  (listed.empty() || listed.front().file_name == "inside.md"),
              "a bounded list holds the links inside the project alone");
  fuzz::check(list_posts(project + "/away", {}, {}, nullptr, &within).empty(),
              "a folder out of the project lists nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  const size_t nul = input.find('\0');
  const std::string_view text = input.substr(0, nul);
  const std::optional<std::string_view> sidecar =
      nul == std::string_view::npos ? std::nullopt : std::optional(input.substr(nul + 1));
  const std::optional<SocialPosts> social = sidecar ? expected_social(*sidecar) : std::nullopt;

  // The post lies in the French queue, in the English LinkedIn queue and, when it has front
  // matter, may make the French published folder part of a detected layout.
  const std::string project = fuzz::fresh_folder("project");
  const std::string queue = project + "/content/fr/queue";
  const std::string linkedin = project + "/content/en/linkedin/queue";
  for (const std::string& folder : {queue, linkedin, project + "/content/fr/blog"}) {
    fuzz::check(create_directories(folder).has_value(), "set-up: folders");
    fuzz::write_file(folder + "/post.md", text);
  }
  if (sidecar) fuzz::write_file(queue + "/post.social.json", *sidecar);

  const FolderBounds within(project);
  const std::optional<Post> post = read_post(queue + "/post.md");
  check_post(post, text, social, queue);
  fuzz::check(read_post(queue + "/post.md", {}, &within) == post, "a bounded read reads the same");
  const std::optional<LinkedInPost> linkedin_post = read_linkedin_post(linkedin + "/post.md");
  check_linkedin_post(linkedin_post, text);
  fuzz::check(read_linkedin_post(linkedin + "/post.md", {}, &within) == linkedin_post,
              "a bounded LinkedIn read reads the same");

  const std::vector<Post> listed = list_posts(queue);
  fuzz::check(list_posts(queue, {}, {}, nullptr, &within) == listed, "a bounded list is the same");
  fuzz::check(listed.size() == (post ? 1u : 0u), "the list holds the readable post");
  if (post) {
    // The lists hold a post without its text and without its teasers, which only the opened
    // post shows.
    Post as_listed = *post;
    as_listed.raw.clear();
    as_listed.body.clear();
    as_listed.social.reset();
    as_listed.listed_only = true;
    fuzz::check(listed.front() == as_listed, "listing reads as read_post does");
  }

  const ProjectPosts posts = ProjectStore().open(project);
  fuzz::check(posts.blog("fr", Section::Queue) == listed, "opening the project lists the queue");
  fuzz::check(posts.linkedin("en", Section::Queue).size() == listed.size(),
              "opening the project lists the LinkedIn queue");
  fuzz::check(posts.blog("fr", Section::Published).size() == listed.size(),
              "opening the project lists the published folder");
  check_bounds(project, queue + "/post.md", text);
  return 0;
}
