/*
 * Keeps one JSON object that maps a project folder to the name of its choice. Loading looks up one
 * key; saving reads the whole object again, replaces one entry and writes everything back, which
 * is how the other projects' entries survive.
 */
#include "state/user/after_publish.h"

#include <nlohmann/json.hpp>

#include "state/disk/files.h"

namespace quillmoor {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kFileName = "after-publish.json";

const char* choice_name(AfterPublish choice) {
  switch (choice) {
    case AfterPublish::Commit:
      return "commit";
    case AfterPublish::CommitAndPush:
      return "commit-and-push";
    case AfterPublish::Nothing:
      break;
  }
  return "nothing";
}

Json read_choices(const std::string& path) {
  const auto text = read_text_file(path);
  if (!text) return Json::object();
  // With exceptions off, malformed text parses to a discarded value, which is not an object, so
  // the check below covers it too.
  Json j = Json::parse(text->begin(), text->end(), nullptr, /*allow_exceptions=*/false);
  return j.is_object() ? j : Json::object();
}

}  // namespace

AfterPublish load_after_publish(const UserFolders& folders, const std::string& project_folder) {
  if (folders.state.empty()) return AfterPublish::Nothing;
  const Json choices = read_choices(join_path(folders.state, kFileName));
  const auto it = choices.find(project_folder);
  if (it == choices.end()) return AfterPublish::Nothing;
  if (*it == "commit") return AfterPublish::Commit;
  if (*it == "commit-and-push") return AfterPublish::CommitAndPush;
  // Any other value ends up here, even a number or a list, since comparing it with a string is
  // simply false.
  return AfterPublish::Nothing;
}

Done save_after_publish(const UserFolders& folders, const std::string& project_folder,
                        AfterPublish choice) {
  if (folders.state.empty()) return fail("no home folder is known");
  const std::string path = join_path(folders.state, kFileName);
  Json choices = read_choices(path);
  choices[project_folder] = choice_name(choice);
  Done done = create_directories(folders.state);
  if (done) done = write_file_atomic(path, choices.dump(2), 0600, ModeFilter::Exact);
  return done;
}

}  // namespace quillmoor
