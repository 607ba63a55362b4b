// The lists' cache over arbitrary records: the input follows a valid cache file's header.
// Whatever the records say, a load lists exactly the posts a load without the cache lists
// (the cache may only give the fields of a file whose key it matches), and a damaged
// file never stops it.

#include <dirent.h>

#include <cstdio>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "state/project/list_cache.h"
#include "state/project/post_reader.h"
#include "state/project/project_store.h"

namespace {

using namespace quillmoor;

std::vector<std::string> names(const BlogPosts& posts) {
  std::vector<std::string> out;
  for (const Post& post : posts) out.push_back(post.file_name);
  return out;
}

// The one cache file of `folder`.
std::string cache_file(const std::string& folder) {
  std::string found;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.starts_with("lists-")) found = folder + "/" + name;
    }
    ::closedir(dir);
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string project = fuzz::fresh_folder("project");
  const std::string cache = fuzz::fresh_folder("cache");
  fuzz::write_file(project + "/quillmoor.yaml", "site_name: Fuzz\n");
  fuzz::check(create_directories(project + "/content/fr/queue").has_value(), "set-up: folders");
  fuzz::check(create_directories(project + "/content/en/linkedin/queue").has_value(),
              "set-up: folders");
  fuzz::write_file(project + "/content/fr/queue/a.md", "---\ntitle: A\n---\nBody\n");
  fuzz::write_file(project + "/content/en/linkedin/queue/l.md", "---\ntopic: L\n---\nText\n");

  const ProjectPosts plain = ProjectStore().open(project);
  // A first load with the cache writes its header (the files are too fresh to remember).
  (void)ProjectStore(cache).open(project);
  const std::string file = cache_file(cache);
  fuzz::check(!file.empty(), "set-up: the cache file is written");
  std::string bytes;
  {
    FILE* in = std::fopen(file.c_str(), "rb");
    fuzz::check(in != nullptr, "set-up: the cache file reads");
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.append(chunk, got);
    std::fclose(in);
  }
  fuzz::write_file(file, bytes + std::string(fuzz::as_text(data, size)));

  const ProjectPosts cached = ProjectStore(cache).open(project);
  fuzz::check(names(cached.blog("fr", Section::Queue)) == names(plain.blog("fr", Section::Queue)),
              "the cache lists the same posts");
  fuzz::check(
      cached.linkedin("en", Section::Queue).size() == plain.linkedin("en", Section::Queue).size(),
      "the cache lists the same LinkedIn posts");
  return 0;
}
