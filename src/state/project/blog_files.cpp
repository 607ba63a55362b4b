/*
 * Turns generated or translated text into post files in a language's queue folder, and later
 * publishes or trashes them. New posts of both kinds end in `create_queued_post`, which finds the
 * folder through `lang_paths` and tests it against the project's bounds before anything is made.
 * Publishing and deleting start from a file name, which is checked against the queue folder before
 * the file is rewritten, moved or trashed. No state is kept between calls: the folders, and for
 * publishing the site generator, are worked out anew each time, and errors travel back as values.
 */
#include "state/project/blog_files.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <functional>

#include "state/disk/files.h"
#include "state/project/post_files.h"
#include "state/project/project_config.h"
#include "state/site/front_matter.h"
#include "state/site/site_generator.h"
#include "state/site/site_publish.h"
#include "state/text/slug.h"
#include "state/text/text.h"

namespace quillmoor {

namespace {

// The title goes in twice, as a front matter value and as the top heading, so `body` should start
// below that heading.
std::string post_text(std::string_view title, std::string_view description, std::string_view lang,
                      std::string_view body, const ProjectConfig& config, std::string_view today) {
  std::string tags;
  // The separator goes before every tag but the first: the tags a and b give ["a", "b"], and no
  // tags at all give [].
  for (const std::string& tag : config.default_tags) {
    if (!tags.empty()) tags += ", ";
    tags += fmt::format("\"{}\"", tag);
  }
  return fmt::format(
      "---\n"
      "title: \"{}\"\n"
      "description: \"{}\"\n"
      "date: \"{}\"\n"
      "author: \"{}\"\n"
      "tags: [{}]\n"
      "lang: \"{}\"\n"
      "status: \"draft\"\n"
      "---\n"
      "\n"
      "# {}\n"
      "\n"
      "{}",
      title, description, today, config.author, tags, lang, title, body);
}

// Creates a new post in the queue folder of `lang`, named after `slug`.
Result<std::string> create_queued_post(const std::string& folder, std::string_view lang,
                                       std::string_view slug, std::string_view text,
                                       const ProjectConfig& config) {
  const PostFolders folders = lang_paths(config, folder, lang);
  // Tested before the folder is made, so that a queue folder leading out of the project gets
  // nothing created in it.
  if (Done inside = FolderBounds(folder).check(folders.queue); !inside)
    return std::unexpected(inside.error());
  if (auto made = create_directories(folders.queue); !made) return std::unexpected(made.error());
  // Where queued and published posts share a folder, as in a Hugo section, only the draft
  // flag keeps a new post out of the published list.
  if (folders.queue == folders.published)
    return create_post_file(folders.queue, slug,
                            with_front_matter_field(text, "draft", "true", /*quoted=*/false),
                            SidecarRule::NameTaken);
  return create_post_file(folders.queue, slug, text, SidecarRule::NameTaken);
}

}  // namespace

Result<std::string> save_generated_post(const std::string& folder, std::string_view title,
                                        std::string_view description, std::string_view lang,
                                        std::string_view body, const ProjectConfig& config,
                                        std::string_view today) {
  // Only the file name goes through `slugify`; the title inside the file stays as it was given.
  return create_queued_post(folder, lang, slugify(title),
                            post_text(title, description, lang, body, config, today), config);
}

// Joins the head of the original to the body of the reply first, and only then changes single
// fields in the result. Every key that is not set below therefore keeps the original's value,
// whatever the reply says about it.
Result<std::string> translated_post_text(std::string_view original, std::string_view reply,
                                         std::string_view lang, std::string_view key) {
  const FrontMatterParts answer = find_front_matter(reply);
  if (const auto problem = front_matter_problem(answer))
    return fail(fmt::format("the translation could not be read: {}", *problem));
  const auto [title, description] =
      front_matter_values(answer, std::array<std::string_view, 2>{"title", "description"});

  // The original's front matter, fences and the blank lines after it, then the reply's body.
  const FrontMatter source = FrontMatter::parse(original);
  // The body is the tail of the text, so the difference of the sizes is the length of all that
  // comes before it: an original of 300 bytes with a body of 220 keeps its first 80. An original
  // without front matter gets an empty pair of fences and a blank line, in its own line ending,
  // for the fields below to go into.
  std::string text = source.found()
                         ? std::string(original.substr(0, original.size() - source.body().size()))
                         : fmt::format("---{0}---{0}{0}", source.line_ending());
  text += answer.body;

  // Parsed again from the joined text, because the changes are applied to this text; its format
  // and its `draft` key are those of the original's head.
  const FrontMatter translated = FrontMatter::parse(text);
  const FrontMatterFormat format = translated.format();
  // Two parallel lists: the value at an index belongs to the key at the same index, which is why
  // both grow only through `set`.
  std::vector<std::string> values;
  std::vector<std::string_view> keys;
  const auto set = [&](std::string_view name, std::string value) {
    keys.push_back(name);
    values.push_back(std::move(value));
  };
  // A reply with a blank title leaves the original's, which at least names the post.
  if (title && !trim_unicode_space(*title).empty()) set("title", front_matter_text(format, *title));
  // A blank description is taken, unlike a blank title; only a missing one leaves the original's.
  if (description) set("description", front_matter_text(format, *description));
  set("lang", front_matter_text(format, lang));
  set("translationKey", front_matter_text(format, key));
  set("status", front_matter_text(format, "draft"));
  // A draft flag copied from a published original would publish the translation.
  if (translated.find("draft")) set("draft", "true");
  // Built once `values` has stopped growing: a vector that reallocates moves its strings, and a
  // view of one taken earlier could dangle.
  std::vector<FrontMatterChange> changes;
  for (size_t i = 0; i < keys.size(); ++i) changes.push_back({keys[i], values[i]});
  return translated.with(changes);
}

Result<std::string> save_translated_post(const std::string& folder, std::string_view lang,
                                         std::string_view file_name, std::string_view original,
                                         std::string_view reply, std::string_view key,
                                         const ProjectConfig& config) {
  std::string_view stem = file_name;
  // The name is passed on without its extension, as a slug would be: "hello.md" becomes "hello".
  // It is not slugified again, so the translation keeps the original's name.
  if (stem.ends_with(".md")) stem.remove_suffix(3);
  // A refused reply ends here, before any folder or file is made.
  auto text = translated_post_text(original, reply, lang, key);
  if (!text) return std::unexpected(text.error());
  return create_queued_post(folder, lang, stem, *text, config);
}

Result<std::string> add_translation_key(const std::string& folder, const std::string& path,
                                        std::string_view key,
                                        const std::optional<FileStamp>& expected) {
  if (Done inside = FolderBounds(folder).check(path); !inside)
    return std::unexpected(inside.error());
  // The stamp is compared before the text is read, so an edit made since the caller last looked is
  // reported instead of being built upon.
  if (expected && changed_since(path, *expected)) return std::unexpected(file_changed_error());
  auto text = read_text_file(path);
  if (!text) return std::unexpected(text.error());
  std::string keyed = with_front_matter_field(*text, "translationKey", key);
  // An unchanged text means the key was already there with this value; returning now leaves the
  // file untouched on disk.
  if (keyed == *text) return keyed;
  if (auto written = overwrite_file(path, keyed); !written) return std::unexpected(written.error());
  return keyed;
}

// The ordered object writes its members as they are inserted, "linkedin" before "twitter",
// indented by two spaces. Text outside ASCII stays readable instead of being escaped, and the
// replace handler puts a replacement character where bytes are not valid UTF-8; the default
// handler would throw.
std::string social_json(const SocialPosts& posts) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["linkedin"] = posts.linkedin;
  object["twitter"] = posts.twitter;
  return object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Done save_social_posts(const std::string& post_path, const SocialPosts& posts) {
  return write_file_atomic(sidecar_path(post_path), social_json(posts));
}

namespace {

// The name a queued post takes as it is published on `date`: Jekyll dates it.
std::string published_name(SiteGenerator generator, std::string_view file_name,
                           std::string_view date) {
  if (generator == SiteGenerator::Jekyll) return dated_post_name(file_name, date);
  return std::string(file_name);
}

}  // namespace

std::string published_path(const std::string& folder, std::string_view lang,
                           std::string_view file_name, const ProjectConfig& config,
                           std::string_view date) {
  const PostFolders folders = lang_paths(config, folder, lang);
  const SiteGenerator generator = detect_site_generator(folder).generator;
  // This must stay the same condition as the in-place branch of `publish_post`, or the path given
  // here would differ from where the post ends up.
  if (generator == SiteGenerator::Hugo && folders.queue == folders.published)
    return join_path(folders.queue, file_name);
  return join_path(folders.published, published_name(generator, file_name, date));
}

Done publish_post(const std::string& folder, std::string_view lang, std::string_view file_name,
                  const ProjectConfig& config, const LocalTime& now,
                  const std::optional<FileStamp>& expected) {
  const PostFolders folders = lang_paths(config, folder, lang);
  // The name is checked before it is joined to a path, and before anything is read from disk.
  if (auto valid = check_post_name(folders.queue, file_name, folders.queue_subfolders); !valid)
    return valid;
  const std::string& queue = folders.queue;
  const std::string& published = folders.published;
  const std::string source = join_path(queue, file_name);
  // Nothing outside the project is read, nor brought in: not a post that is a link leading
  // out, nor one in a folder that does.
  const FolderBounds within(folder);
  if (Done inside = within.check(source); !inside) return inside;
  const SiteGenerator generator = detect_site_generator(folder).generator;
  // Makes a rewriting function for one draft rule. The inner function copies `flag`, a parameter
  // that is gone once this returns, but refers to `now`, which lives as long as the whole call.
  const auto generator_text = [&now](DraftFlag flag) {
    return
        [&now, flag](std::string_view text) { return generator_published_text(text, now, flag); };
  };

  // Hugo keeps its drafts beside the published posts: the post is published where it is.
  if (generator == SiteGenerator::Hugo && queue == published) {
    // This branch does not go through `move_rewritten`, which is given `expected` further down, so
    // it has to compare the stamp itself.
    if (expected && changed_since(source, *expected)) return std::unexpected(file_changed_error());
    auto text = read_text_file(source);
    if (!text) return std::unexpected(text.error());
    return overwrite_file(source, generator_text(DraftFlag::Clear)(*text));
  }

  // The cases assign function objects of different types, so a `std::function` is needed to hold
  // whichever one applies.
  std::function<std::string(std::string_view)> rewrite;
  switch (generator) {
    case SiteGenerator::None:
      // Our own layout needs the date alone, while the generators' rewriting takes the whole local
      // time.
      rewrite = [&now](std::string_view text) { return published_text(text, now.date); };
      break;
    case SiteGenerator::Hugo:
      rewrite = generator_text(DraftFlag::Clear);
      break;
    case SiteGenerator::Jekyll:
      rewrite = generator_text(DraftFlag::Keep);
      break;
  }
  // For Jekyll, "hello.md" published on 2024-05-03 becomes "2024-05-03-hello.md"; for the others
  // the name is unchanged.
  const std::string name = published_name(generator, file_name, now.date);
  const std::string destination = join_path(published, name);
  // The parent of the destination is used, not `published` itself, because the name may carry a
  // subfolder: "guides/intro.md" needs "guides" below the published folder. It is tested before it
  // is made.
  if (Done inside = within.check(std::string(path_parent(destination))); !inside) return inside;
  if (auto made = create_directories(std::string(path_parent(destination))); !made) return made;
  // The sidecar is handled only after this succeeds, so a refused move leaves the teasers beside
  // the queued post.
  if (auto moved = move_rewritten(source, destination,
                                  fmt::format("A published post named {} already exists", name),
                                  rewrite, expected);
      !moved)
    return moved;

  // The teasers follow their post. The old sidecar goes only once the new one is written.
  const std::string old_sidecar = sidecar_path(source);
  // A sidecar that leads out of the project is left where it is, like a post that does.
  if (path_exists(old_sidecar) && within.holds(old_sidecar)) {
    if (auto bytes = read_file(old_sidecar);
        bytes && write_file_atomic(sidecar_path(destination), *bytes))
      (void)remove_file(old_sidecar);
  }
  // The post has moved by now, so trouble with the sidecar does not turn the publish into an
  // error.
  return {};
}

Result<TrashedPost> delete_post(const std::string& folder, std::string_view lang,
                                std::string_view file_name, const ProjectConfig& config,
                                const Environment& environment) {
  const PostFolders folders = lang_paths(config, folder, lang);
  if (auto valid = check_post_name(folders.queue, file_name, folders.queue_subfolders); !valid)
    return std::unexpected(valid.error());
  const std::string path = join_path(folders.queue, file_name);
  // The same two checks as in `publish_post`, in the same order: first the name, then the real
  // place of the file.
  if (Done inside = FolderBounds(folder).check(path); !inside)
    return std::unexpected(inside.error());
  return trash_post(path, SidecarRule::NameTaken, environment);
}

}  // namespace quillmoor
