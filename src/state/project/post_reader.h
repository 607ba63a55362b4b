#pragma once

// Reading post files: single posts, the sorted lists of a folder and the lists of a
// project. Lenient: nothing here fails; an entry that is not a regular file or cannot be
// read as UTF-8 text is left out of its list, a file over 16 MiB is listed by its name
// alone (`too_large`), and missing values get their defaults.

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "state/disk/files.h"
#include "state/model.h"

namespace quillmoor {

// The social teasers held by the text of a sidecar, or nothing when it is not a JSON
// object with the string members "linkedin" and "twitter".
std::optional<SocialPosts> parse_social_sidecar(std::string_view json);

// What the list a post is read for gives a post that lacks them: the list's language for
// `lang`, and for `status` "published" in a published list and "draft" in a queue.
struct ListDefaults {
  Lang lang = "fr";
  bool published = false;
  // The folder holds the queue and the published posts alike (a Hugo section): a post with
  // `draft: true` and no `status` is "draft" there.
  bool drafts_queued = false;

  bool operator==(const ListDefaults&) const = default;
};

// Which of a folder's Markdown files `list_posts` takes.
struct PostListing {
  // Also the posts of subfolders, named by their path inside the folder ("2024/x.md"). A
  // subfolder holding `index.md` is a page bundle: that file is its one post.
  bool subfolders = false;
  // For a folder holding both languages: the language whose posts are listed, told by the
  // language part of their names ("x.fr.md"). Names without one belong to "fr". Empty
  // lists every post.
  std::string lang;
  // For a site generator's rules: takes every Markdown extension ("x.markdown"), not only
  // ".md", and gives each post the fields the rules read (`Post::site`).
  bool any_markdown = false;
};

class ListCache;

// The eight lists of a project (the blog's, then LinkedIn's; French, then English; queue,
// then published) by number, for what a read tells of each; nothing for another language.
std::optional<std::size_t> list_number(const ListKey& key);
inline constexpr std::size_t kListCount = 8;

// What a whole read of the lists tells as it goes, and what ends it early. Its threads write
// the counters, which any thread may read meanwhile. A read asked to stop returns what it
// has, which is then no list at all: only `stopped()` says so.
struct ReadControl {
  std::stop_token stop;
  // The post files its listings found, and how many of them it has read.
  std::atomic<std::size_t> found = 0;
  std::atomic<std::size_t> read = 0;
  // The posts read so far into each list (`list_number`), for the lists whose folder holds
  // no other list's posts (`counted`).
  std::array<std::atomic<std::size_t>, kListCount> posts{};
  std::array<std::atomic<bool>, kListCount> counted{};

  bool stopped() const { return stop.stop_requested(); }
};

// With `within` (the project folder's bounds), the readers below read nothing that lies
// outside it: a folder there lists nothing, and a post file or sidecar that is a link leading
// out is not a post (nor are /proc, /sys and /dev, whatever the project).

// The post at `path`, its text included.
std::optional<Post> read_post(const std::string& path, const ListDefaults& list = {},
                              const FolderBounds* within = nullptr);
// Blog posts of a folder in ascending byte order of their file names, without their text
// (`listed_only`) and teasers. Section pages (`_index.md`) are never posts. With a cache, unchanged
// files are taken from it rather than read.
// With `control`, the read is counted there and ends early when it is asked to stop;
// `tally` is the list (`list_number`) whose posts it counts, if any.
std::vector<Post> list_posts(const std::string& folder, const PostListing& listing = {},
                             const ListDefaults& list = {}, ListCache* cache = nullptr,
                             const FolderBounds* within = nullptr, ReadControl* control = nullptr,
                             std::optional<std::size_t> tally = std::nullopt);

std::optional<LinkedInPost> read_linkedin_post(const std::string& path,
                                               const ListDefaults& list = {},
                                               const FolderBounds* within = nullptr);
// LinkedIn posts of a folder, newest date first; equal dates keep the listing order.
std::vector<LinkedInPost> list_linkedin_posts(const std::string& folder,
                                              const ListDefaults& list = {},
                                              ListCache* cache = nullptr,
                                              const FolderBounds* within = nullptr,
                                              ReadControl* control = nullptr,
                                              std::optional<std::size_t> tally = std::nullopt);

// The defaults of the blog list whose folder is `post_folder` in the project in
// `project_folder`; those of the French queue when no list has that folder.
ListDefaults blog_list_of(const ProjectConfig& config, const std::string& project_folder,
                          const std::string& post_folder);

// Gives `post`, read on its own, what the list that holds it (the same folder and file name)
// says of it where a site generator's rules placed it there: its language, status, date,
// title and pair name. Nothing changes for our own layout or a post no list holds.
void take_list_placement(const ProjectPosts& posts, Post& post);

// Reads every list of the project in `folder` into `posts`, whose `config` says where they
// lie, through `cache` when there is one. Reads only.
// With `control`, the read is counted there and ends early, listing nothing whole, when it
// is asked to stop.
void read_project_lists(ProjectPosts& posts, const std::string& folder, ListCache* cache,
                        ReadControl* control = nullptr);

// What `read_first_rows` could tell before the whole read: which lists (`list_number`) hold
// their first rows, and how many post files the folders of those lists hold.
struct FirstRows {
  std::array<bool, kListCount> known{};
  std::size_t found = 0;
};
// Reads into `posts` (whose `config` says where the lists lie) the first `count` post files
// in name order of each list whose first rows a whole read would give them alike: a list of
// our own layout that has a folder of its own without subfolders. Each such list then holds
// exactly the first posts the whole read gives it (a LinkedIn list in its own date order).
// The lists of `posts` must be empty; the others stay so. Reads only.
FirstRows read_first_rows(ProjectPosts& posts, const std::string& folder, std::size_t count);

// Brings the lists of `posts` up to date with the post files at `paths` alone, reading no
// other: each is read again into the list of its folder, or dropped from it when it is
// gone. Returns false, with `posts` as it was, when a path does not lie directly in the
// folder of exactly one list, or its folder holds the lists of both languages: only a whole
// load can tell where its posts go. `lists_can_follow` tells beforehand.
bool update_listed_posts(ProjectPosts& posts, const std::string& project_folder,
                         std::span<const std::string> paths);
bool lists_can_follow(const ProjectPosts& posts, const std::string& project_folder,
                      std::span<const std::string> paths);

}  // namespace quillmoor
