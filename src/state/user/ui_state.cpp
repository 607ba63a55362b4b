/*
 * Reads the window's state value by value on top of the defaults: a helper changes its target only
 * when the stored value is acceptable, so one bad entry leaves the others intact. `member` gives
 * null for whatever is absent, which lets nested lookups run without checks between them. Saving
 * creates the folder, then replaces the file.
 */
#include "state/user/ui_state.h"

#include <spdlog/spdlog.h>

#include <nlohmann/json.hpp>

#include "state/disk/files.h"
#include "state/user/app_config.h"

namespace quillmoor {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kFileName = "ui.json";

// The member `key` of `object` when `object` is an object that has it, else null.
const Json& member(const Json& object, const char* key) {
  // Static because callers keep the returned reference; a local null would be gone by then.
  static const Json absent;
  if (!object.is_object()) return absent;
  const auto it = object.find(key);
  return it == object.end() ? absent : *it;
}

// The range is checked in 64 bits before narrowing: 4294967556 would otherwise wrap to 260 and
// look valid. With a minimum of 200, a stored 150 or 5000 leaves `width` as it was, and so does
// 260.0, which is not an integer in JSON.
void read_width(const Json& value, int minimum, int& width) {
  if (!value.is_number_integer()) return;
  const auto stored = value.get<std::int64_t>();
  if (stored >= minimum && stored <= kMaxPanelWidth) width = static_cast<int>(stored);
}

// A value that is not a string equals neither word, so no type check is needed.
void read_sort(const Json& value, ListSort& sort) {
  if (value == "name") sort = ListSort::Name;
  if (value == "newest") sort = ListSort::Newest;
}

const char* sort_name(ListSort sort) {
  return sort == ListSort::Newest ? "newest" : "name";
}

}  // namespace

std::string ui_state_path(const UserFolders& folders) {
  return folders.state.empty() ? std::string() : join_path(folders.state, kFileName);
}

UiState parse_ui_state(std::string_view json) {
  UiState state;
  // Broken text gives a discarded value; each lookup below then yields null and the defaults stay.
  const Json j = Json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
  const Json& panels = member(j, "panels");
  read_width(member(panels, "list"), kMinListWidth, state.panels.list);
  read_width(member(panels, "center"), kMinCenterWidth, state.panels.center);
  const Json& theme = member(j, "theme");
  // Other values, "system" among them, leave the theme unset.
  if (theme == "light") state.light_theme = true;
  if (theme == "dark") state.light_theme = false;
  const Json& sort = member(j, "sort");
  read_sort(member(sort, "blog"), state.blog_sort);
  read_sort(member(sort, "linkedin"), state.linkedin_sort);
  return state;
}

UiState load_ui_state(const UserFolders& folders) {
  const std::string path = ui_state_path(folders);
  if (path.empty()) return {};
  const auto text = read_text_file(path);
  return text ? parse_ui_state(*text) : UiState{};
}

std::string ui_state_json(const UiState& state) {
  Json j = Json::object();
  // nlohmann-json makes an object of a braced list when each element is a pair that starts with a
  // string.
  j["panels"] = {{"list", state.panels.list}, {"center", state.panels.center}};
  // An unset theme is written as "system", which `parse_ui_state` reads back as unset.
  j["theme"] = !state.light_theme ? "system" : *state.light_theme ? "light" : "dark";
  j["sort"] = {{"blog", sort_name(state.blog_sort)}, {"linkedin", sort_name(state.linkedin_sort)}};
  return j.dump(2);
}

Done save_ui_state(const UiState& state, const UserFolders& folders) {
  const std::string path = ui_state_path(folders);
  if (path.empty()) return fail("Could not save the window's layout", "no home folder is known");
  Done done = create_directories(std::string(path_parent(path)));
  // Runs only once the folder is there; a failure of either step reaches the one warning below.
  if (done) done = write_file_atomic(path, ui_state_json(state), 0600, ModeFilter::Exact);
  if (!done) spdlog::warn("The window's layout was not saved: {}", done.error().text);
  return done;
}

}  // namespace quillmoor
