/*
 * Keeps a short list of folders, newest first, in the "projects" array of a JSON object.
 * Remembering a folder loads the stored list, moves the folder to the front and writes the whole
 * list back. Reading filters entry by entry, so a partly damaged list still yields its usable
 * folders.
 */
#include "state/user/recent_projects.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "state/disk/files.h"
#include "state/text/text.h"

namespace quillmoor {
namespace {

using Json = nlohmann::json;

constexpr const char* kFileName = "recent.json";

}  // namespace

std::string recent_projects_path(const UserFolders& folders) {
  return folders.state.empty() ? std::string() : join_path(folders.state, kFileName);
}

std::vector<std::string> parse_recent_projects(std::string_view json) {
  std::vector<std::string> recent;
  const Json j = Json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return recent;
  const auto projects = j.find("projects");
  if (projects == j.end() || !projects->is_array()) return recent;
  for (const Json& entry : *projects) {
    // Counts the accepted entries, not those looked at, so skipped ones take up no place in the
    // list.
    if (recent.size() == kRecentProjects) break;
    if (!entry.is_string()) continue;
    const std::string& folder = entry.get_ref<const std::string&>();
    if (!folder.starts_with('/') || std::ranges::find(recent, folder) != recent.end()) continue;
    recent.push_back(folder);
  }
  return recent;
}

std::vector<std::string> load_recent_projects(const UserFolders& folders) {
  const std::string path = recent_projects_path(folders);
  if (path.empty()) return {};
  const auto text = read_text_file(path);
  return text ? parse_recent_projects(*text) : std::vector<std::string>{};
}

std::vector<std::string> with_recent_project(std::vector<std::string> recent, std::string folder) {
  // Erasing first moves a known folder instead of doubling it: adding c to a, b, c gives c, a, b.
  // With five others stored, a new folder pushes out the last, which is the oldest.
  std::erase(recent, folder);
  recent.insert(recent.begin(), std::move(folder));
  if (recent.size() > kRecentProjects) recent.resize(kRecentProjects);
  return recent;
}

Done remember_recent_project(const std::string& folder, const UserFolders& folders) {
  const std::string path = recent_projects_path(folders);
  if (path.empty()) return fail("Could not remember the project folder", "no home folder is known");
  std::vector<std::string> recent = load_recent_projects(folders);
  // The folder comes from the settings, written as UTF-8; the JSON writer refuses anything
  // else.
  const std::string valid = to_valid_utf8(folder);
  // Compares the converted text, as that is the form the list holds; a folder already at the head
  // costs no write.
  if (!recent.empty() && recent.front() == valid) return {};
  recent = with_recent_project(std::move(recent), valid);
  Done done = create_directories(std::string(path_parent(path)));
  if (done) {
    const Json j = {{"projects", recent}};
    done = write_file_atomic(path, j.dump(2), 0600, ModeFilter::Exact);
  }
  if (!done) spdlog::warn("The recent project folders were not saved: {}", done.error().text);
  return done;
}

}  // namespace quillmoor
