// Writing posts and reading them back: save_generated_post, save_social_posts,
// save_linkedin_post and publish_post with arbitrary titles, descriptions, topics, bodies
// and teasers. A front matter written by the program reads back to the same title and
// description whenever they hold no double quote and no line break; a new post never
// replaces another; publishing marks and dates the post and takes its teasers along. A
// translation of such a post made of a reply holding the same texts reads back with them,
// the other language, the pair's key and the draft status, and keying the original leaves
// its title as it was.

#include <fuzzer/FuzzedDataProvider.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

#include "fuzz_support.h"
#include "state/disk/files.h"
#include "state/local_date.h"
#include "state/project/blog_files.h"
#include "state/project/linkedin_files.h"
#include "state/project/post_reader.h"
#include "state/project/project_config.h"
#include "state/text/slug.h"
#include "state/text/text.h"

namespace {

using namespace quillmoor;

bool is_one_plain_line(std::string_view text) {
  return text.find_first_of("\"\n") == std::string_view::npos;
}

// A new post is named after its slug, "untitled" when the slug is empty; a slug too long
// for a file name keeps its start, whole characters only.
void check_name(std::string_view name, std::string_view title) {
  const std::string slug = slugify(title);
  fuzz::check(name.ends_with(".md"), "a new post is a Markdown file");
  const std::string_view stem = name.substr(0, name.size() - 3);
  if (slug.empty()) return fuzz::check_equal(stem, "untitled", "a post without a slug");
  if (slug.size() <= 200) return fuzz::check_equal(stem, slug, "a post is named after its slug");
  fuzz::check(slug.starts_with(stem) && stem.size() > 190 && stem.size() <= 200 &&
                  is_valid_utf8(stem) && !stem.ends_with('-'),
              "a long slug keeps its start");
}

struct Inputs {
  std::string title;
  std::string description;
  std::string topic;
  std::string linkedin;
  std::string twitter;
  std::string lang;
  std::string body;
};

// The reply's front matter is JSON, written by a writer of its own.
void check_translation(const std::string& project, const Inputs& in, const Post& original,
                       const std::string& path, const ProjectConfig& config) {
  if (!is_valid_utf8(in.title) || !is_valid_utf8(in.description) || !is_valid_utf8(in.body)) return;
  const std::string reply =
      nlohmann::json{{"title", in.title}, {"description", in.description}}.dump() + "\n" + in.body;
  const std::string lang = in.lang == "fr" ? "en" : "fr";
  const std::string key = "pair-key";
  const auto saved =
      save_translated_post(project, lang, original.file_name, original.raw, reply, key, config);
  if (!saved) fuzz::property_failed("a translation is saved", saved.error().text);
  const auto translation = read_post(*saved);
  fuzz::check(translation.has_value(), "the translation reads");
  // A blank title leaves the original's; the line breaks that end a value never show.
  const auto shown = [](std::string_view value) {
    return decode_html_entities(fuzz::shown_value(value));
  };
  const bool blank = trim_unicode_space(in.title).empty();
  fuzz::check_equal(translation->title, blank ? original.title : shown(in.title),
                    "the translation has the reply's title");
  fuzz::check_equal(translation->description, shown(in.description),
                    "the translation has the reply's description");
  fuzz::check_equal(translation->lang, lang, "the translation is in the other language");
  fuzz::check_equal(translation->translation_key, key, "the translation has the pair's key");
  fuzz::check_equal(translation->status, "draft", "a translation is a draft");
  const std::string_view body(in.body);
  fuzz::check_equal(translation->body,
                    body.substr(std::min(body.find_first_not_of('\n'), body.size())),
                    "the translation has the reply's body");
  (void)remove_file(*saved);

  const auto keyed = add_translation_key(project, path, key, std::nullopt);
  if (!keyed) fuzz::property_failed("the original is keyed", keyed.error().text);
  const auto again = read_post(path);
  fuzz::check(again && again->translation_key == key, "the original has the pair's key");
  fuzz::check_equal(again->title, original.title, "keying leaves the title as it was");
  fuzz::check_equal(again->body, original.body, "keying leaves the body as it was");
}

void check_blog_post(const std::string& project, const Inputs& in) {
  const ProjectConfig config = default_project_config();
  const auto saved = save_generated_post(project, in.title, in.description, in.lang, in.body,
                                         config, today_local_date());
  if (!saved) fuzz::property_failed("a new post is saved", saved.error().text);
  const std::string name(path_file_name(*saved));
  check_name(name, in.title);

  const bool utf8 = is_valid_utf8(in.title) && is_valid_utf8(in.description) &&
                    is_valid_utf8(in.lang) && is_valid_utf8(in.body);
  const auto post = read_post(*saved);
  fuzz::check(post.has_value() == utf8, "a post written from UTF-8 texts reads back");
  if (!post) return;
  const bool plain = is_one_plain_line(in.title) && is_one_plain_line(in.description);
  if (plain) {
    fuzz::check_equal(post->title, in.title, "the title reads back");
    fuzz::check_equal(post->description, in.description, "the description reads back");
    fuzz::check_equal(post->status, "draft", "a new post is a draft");
    fuzz::check_equal(post->date, today_local_date(), "a new post is dated today");
    fuzz::check_equal(post->body, "# " + in.title + "\n\n" + in.body, "the body reads back");
  }

  // The same title again gets another name and leaves the first post as it was.
  const auto again =
      save_generated_post(project, in.title, "", in.lang, "", config, today_local_date());
  fuzz::check(again && *again != *saved, "a second post of the same title gets its own file");
  const auto first = read_file(*saved);
  fuzz::check(first && *first == post->raw, "the first post is untouched");
  (void)remove_file(*again);
  if (plain) check_translation(project, in, *post, *saved, config);

  // Teasers go beside the post and come back as they were.
  const SocialPosts teasers{in.linkedin, in.twitter};
  fuzz::check(save_social_posts(*saved, teasers).has_value(), "teasers are saved");
  const auto with_social = read_post(*saved);
  fuzz::check(with_social.has_value(), "the post still reads");
  if (is_valid_utf8(in.linkedin) && is_valid_utf8(in.twitter))
    fuzz::check(with_social->social == teasers, "the teasers read back");

  // Publishing moves the post and its teasers, marks it published and dates it today.
  const auto published = publish_post(project, in.lang, name, config, local_time_now());
  if (!published) fuzz::property_failed("publishing a queued post works", published.error().text);
  const std::string destination = lang_paths(config, project, in.lang).published + "/" + name;
  fuzz::check(!path_exists(*saved) && !path_exists(sidecar_path(*saved)),
              "the queue keeps nothing of a published post");
  const auto moved = read_post(destination);
  fuzz::check(moved.has_value(), "the published post reads");
  fuzz::check(moved->social == with_social->social, "the teasers follow their post");
  if (plain) {
    fuzz::check_equal(moved->status, "published", "a published post says so");
    fuzz::check_equal(moved->date, today_local_date(), "a published post is dated today");
  }

  // Publishing a post of the same name again is refused and moves nothing.
  const auto requeued =
      save_generated_post(project, in.title, "", in.lang, "", config, today_local_date());
  fuzz::check(requeued && *requeued == *saved, "the queue name is free again");
  const auto refused = publish_post(project, in.lang, name, config, local_time_now());
  fuzz::check(!refused && path_exists(*requeued), "publishing never replaces a post");
  const auto still = read_file(destination);
  fuzz::check(still && *still == moved->raw, "the published post is untouched");
}

void check_linkedin_post(const std::string& project, const Inputs& in) {
  const auto saved = save_linkedin_post(project, in.topic, in.lang, in.body, today_local_date());
  if (!saved) fuzz::property_failed("a new LinkedIn post is saved", saved.error().text);
  const auto post = read_linkedin_post(*saved);
  const bool utf8 = is_valid_utf8(in.topic) && is_valid_utf8(in.lang) && is_valid_utf8(in.body);
  fuzz::check(post.has_value() == utf8, "a LinkedIn post written from UTF-8 texts reads back");
  if (!post || !is_one_plain_line(in.topic)) return;
  fuzz::check_equal(post->topic, in.topic, "the topic reads back");
  // The reader drops the newlines that open a body, as they follow the front matter.
  const std::string_view body(in.body);
  fuzz::check_equal(post->body, body.substr(std::min(body.find_first_not_of('\n'), body.size())),
                    "the LinkedIn body reads back");

  const std::string name(path_file_name(*saved));
  fuzz::check(mark_linkedin_posted(project, in.lang, name, today_local_date()).has_value(),
              "marking posted works");
  fuzz::check(!path_exists(*saved), "a posted post leaves the queue");
  const auto posted = read_linkedin_post(linkedin_dirs(project, in.lang).published + "/" + name);
  fuzz::check(posted && posted->status == "published" && posted->topic == in.topic,
              "a posted post is marked published");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  Inputs in;
  in.title = provider.ConsumeRandomLengthString(400);
  in.description = provider.ConsumeRandomLengthString(400);
  in.topic = provider.ConsumeRandomLengthString(400);
  in.linkedin = provider.ConsumeRandomLengthString(600);
  in.twitter = provider.ConsumeRandomLengthString(300);
  in.lang = provider.ConsumeBool() ? "fr" : "en";
  in.body = provider.ConsumeRemainingBytesAsString();

  const std::string project = fuzz::fresh_folder("project");
  check_blog_post(project, in);
  check_linkedin_post(project, in);
  return 0;
}
