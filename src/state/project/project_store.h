#pragma once

// The project: the one owner of opening a project folder, reading its lists (with their
// cache, and the first load started as the program starts), bringing them up to date after
// a change of single files, and every change the program makes to the project's posts.
// Start-up builds one with the user's cache folder and hands it to the views through the
// services record; tests build their own. Nothing here lives beyond the store.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/error.h"
#include "state/disk/files.h"
#include "state/environment.h"
#include "state/local_date.h"
#include "state/model.h"
#include "state/project/post_files.h"
#include "state/project/post_reader.h"
#include "state/project/project_config.h"
#include "state/site/site_rules.h"

namespace quillmoor {

// What a publish did: the post files it changed (the queued file and where it went, which
// may be the same file), and the command the project runs after a publish, if any. It also
// keeps what undoing it needs: the queued file's bytes and its teasers' before the publish,
// and the published file as the publish left it.
struct Published {
  std::string source;
  std::string destination;
  std::optional<std::vector<std::string>> command;
  // The folder of the published list and the post's name inside it, as the lists name it.
  std::string destination_folder;
  std::string destination_name;
  std::string before;
  std::optional<std::string> sidecar_before;
  std::string after;
  FileStamp after_stamp;

  std::vector<std::string> changed() const { return {source, destination}; }
  bool operator==(const Published&) const = default;
};

// How far a read of the lists that shows its first rows has come, as the views show it.
struct ListsProgress {
  // The post files read so far, of those the listings of the folders found.
  std::size_t read = 0;
  std::size_t found = 0;
  // For each list (`list_number`): whether it holds its first rows in name order, and the
  // posts read into it so far where its folder holds no other list's.
  std::array<bool, kListCount> first_rows{};
  std::array<std::optional<std::size_t>, kListCount> counted{};

  bool operator==(const ListsProgress&) const = default;
};

// The steps of a read that shows its first rows, for a test to hold it at one.
enum class ReadStep { ProjectFileRead, FirstRowsRead, WholeRead };

class ProjectStore;

// A read of every list of a project on a thread of its own that hands over what it has as it
// goes: the project file, then the first rows of the lists whose first rows can be told
// before the end (`read_first_rows`), then the whole lists. Dropping it asks the read to
// stop and waits for that, which comes between two files; a stopped read writes no cache.
// The end of the store that made it does the same.
class ListsRead {
 public:
  // What the read has now. `posts` is its latest lists, or nothing when the last `take`
  // already handed them over; `ended` says whether they are the whole lists, and `checked`
  // whether those are what the files hold (false for the lists kept from the last run).
  struct Now {
    std::optional<ProjectPosts> posts;
    bool ended = false;
    bool checked = true;
    ListsProgress progress;
  };
  Now take();
  // Waits until the read hands over new lists, until `most` has passed, or until `stop` is
  // asked for, whichever comes first.
  void wait(std::chrono::milliseconds most, std::stop_token stop);
  // Waits until the read has read the project file (or has ended).
  void wait_for_project_file();
  // Waits until the read has ended, then hands over its result.
  Now wait_for_end();
  void stop();

  ~ListsRead();
  ListsRead(const ListsRead&) = delete;
  ListsRead& operator=(const ListsRead&) = delete;

 private:
  friend class ProjectStore;
  ListsRead() = default;
  // Runs on the read's thread.
  void hand_over(ProjectPosts posts, bool ended, bool checked = true);

  std::mutex m_mutex;
  std::condition_variable_any m_changed;
  std::optional<ProjectPosts> m_posts;
  bool m_project_file_read = false;
  bool m_ended = false;
  bool m_checked = true;
  std::array<bool, kListCount> m_first_rows{};
  std::size_t m_first_found = 0;
  std::array<std::size_t, kListCount> m_first_counts{};
  ReadControl m_control;
  std::stop_source m_stop;
  std::jthread m_thread;
};

class ProjectStore {
 public:
  // `cache_folder` is where the lists' cache lives; empty keeps none.
  explicit ProjectStore(std::string cache_folder = {});
  // Stops a first load that nothing took, without waiting for the whole read.
  ~ProjectStore();
  ProjectStore(const ProjectStore&) = delete;
  ProjectStore& operator=(const ProjectStore&) = delete;

  // Starts opening `folder` (as `open_first` does) on a thread of its own, so that the
  // project is read while the window is being built. The next `open` or `open_first` of
  // that folder takes its result.
  void prefetch(std::string folder);

  // The lists of a project as soon as they can be had. `checked` is false when they are
  // those the last whole read kept beside the cache, taken without looking at a post file:
  // `changed_files` then says which files to read again.
  // `reading` is set when no kept lists could be used: `posts` then holds the project file
  // (and the first rows of the lists when they were read already), and the read goes on.
  struct FirstLists {
    ProjectPosts posts;
    bool checked = true;
    std::shared_ptr<ListsRead> reading;
  };
  // Opens the project in `folder`: takes the kept lists when there are some for its folders
  // and its cache file, and otherwise reads the lists as `read_lists_early` does, waiting
  // only for the project file.
  FirstLists open_first(const std::string& folder);

  // Starts reading every list of the project in `folder` on a thread of its own, through
  // the cache, handing over the project file, the first rows and the whole lists in turn.
  std::shared_ptr<ListsRead> read_lists_early(const std::string& folder);

  // For tests: called on a read's thread as it reaches each step; may block to hold it.
  std::function<void(ReadStep)> on_read_step;

  // The post files of the project in `folder`, laid out as `config` says, that differ from
  // what its cache file remembers (changed or added): those the kept lists may show
  // wrongly, for `follow` to read again. Nothing when only a whole read can tell: a list
  // that takes in subfolders, a folder that holds two lists, or a file gone since the
  // cache was written (the cache keeps no paths to name it by). Reads no post file. Each
  // folder is looked at on a thread of its own; a stop asked for ends it early, with
  // nothing.
  std::optional<std::vector<std::string>> changed_files(const std::string& folder,
                                                        const ProjectConfig& config,
                                                        std::stop_token stop = {}) const;

  // Opens the project in `folder` and reads every list (on any thread, several at once): the
  // project file is settled first
  // (`open_project_file`), what interrupted writes left in the post folders is removed, and
  // the lists are read through the cache. Takes the load `prefetch` started for `folder`.
  // A stop asked for ends the read between two files: what it returns is then no list at
  // all, and nothing is kept of it.
  ProjectPosts open(const std::string& folder, std::stop_token stop = {});

  // The project file of `folder`, written when the folder has none (from a site generator's
  // configuration, or with the detected layout) or when it lacks the detected layout; a
  // file that exists but cannot be used is never written. The one place that writes it on
  // opening a project.
  LoadedProjectConfig open_project_file(const std::string& folder);

  // Brings the lists of `posts` up to date with the post files at `paths` alone, reading no
  // other. False, with `posts` as it was, when only a whole read can tell where a path's post
  // goes (`can_follow` tells beforehand).
  bool follow(ProjectPosts& posts, const std::string& folder,
              std::span<const std::string> paths) const;
  bool can_follow(const ProjectPosts& posts, const std::string& folder,
                  std::span<const std::string> paths) const;

  // Writes `text` over the file of the blog post `post` was read from (never a path built
  // from its own `lang`), unless, with `unchanged`, the file no longer matches it, or it
  // leads outside the project in `folder`. Folders are not created, and a file gone since
  // (published or deleted) is not brought back. Returns the path written.
  Result<std::string> save_post(const std::string& folder, const Post& post, std::string_view text,
                                const std::optional<FileStamp>& unchanged) const;

  // Publishes the queued blog post `file_name` of `lang`, dated `now`, as the site's
  // generator wants it; with `unchanged`, only while its file still matches it.
  Result<Published> publish(const std::string& folder, const ProjectConfig& config,
                            std::string_view lang, std::string_view file_name, const LocalTime& now,
                            const std::optional<FileStamp>& unchanged) const;

  // Puts the post `published` published back as it was: its bytes, its teasers and its
  // name in the queue. Refused, changing nothing, when the published file or its teasers
  // changed since, or when another file took the queued name. Returns the files changed.
  Result<std::vector<std::string>> unpublish(const Published& published) const;

  // Writes `text` as a new file where the blog post `post` was read from, under its name,
  // never replacing a file that is there. Returns the path written.
  Result<std::string> save_new_post(const Post& post, std::string_view text) const;

  // Moves the queued LinkedIn post `file_name` of `lang` to the posted ones, dated `today`.
  // Returns the files changed.
  Result<std::vector<std::string>> mark_posted(const std::string& folder, std::string_view lang,
                                               std::string_view file_name, std::string_view today,
                                               const std::optional<FileStamp>& unchanged) const;

  // Moves a queued post (and its teasers) to the trash of `environment`.
  Result<TrashedPost> delete_post(const std::string& folder, const ProjectConfig& config,
                                  AppMode workspace, std::string_view lang,
                                  std::string_view file_name, const Environment& environment) const;

  // Puts trashed posts back; what could not come back stays in the trash. Returns the paths
  // they have now, and the first failure.
  struct Restored {
    std::vector<std::string> paths;
    std::optional<Error> failed;
  };
  Restored restore(std::span<const TrashedPost> posts) const;

  // Replaces the user's settings in the project file of `folder`, and its folders with
  // `folders` when given, keeping its other keys.
  Done save_settings(const std::string& folder, const ProjectConfig& config,
                     const std::optional<ContentPaths>& folders = std::nullopt) const;

  // The sections of the generator's site in `folder` that its blog may be read from, the one
  // it reads by default first; none for our own layout.
  std::vector<SiteSection> blog_sections(const std::string& folder) const;

 private:
  ProjectPosts read(const std::string& folder, ReadControl* control = nullptr);
  // Reads every list into `posts`, which holds the project file as opened. With `control`,
  // counts there and stops when asked, keeping nothing of a read stopped.
  ProjectPosts read_lists(const std::string& folder, ProjectPosts posts,
                          ReadControl* control = nullptr);
  // What the thread of `read` does: the kept lists when `kept` and there are some, else the
  // lists read in steps.
  void run_read(ListsRead& read, const std::string& folder, bool kept);
  // The first load started for `folder`, if one was and nothing took it yet.
  std::shared_ptr<ListsRead> take_prefetched(const std::string& folder);
  std::shared_ptr<ListsRead> start_read(const std::string& folder, bool kept);
  // Logs each problem of a project's folders once per store.
  void warn_once(const std::vector<std::string>& warnings);

  std::string m_cache_folder;
  std::mutex m_mutex;
  std::set<std::string> m_warned;
  std::string m_prefetched_folder;
  std::shared_ptr<ListsRead> m_prefetched;
  // The reads this store started, and how many of them still run: its end stops them and
  // waits for them, which is between two files.
  std::vector<std::weak_ptr<ListsRead>> m_reads;
  std::size_t m_running = 0;
  std::condition_variable m_read_ended;
};

}  // namespace quillmoor
