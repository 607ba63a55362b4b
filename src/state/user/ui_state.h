#pragma once

// How the user left the window: the widths of the list and the center panel, the theme
// they chose and the order of each workspace's lists. Kept in "ui.json" in the user's state
// folder ($XDG_STATE_HOME/quillmoor, by default ~/.local/state/quillmoor), apart from the
// settings: losing it costs nothing but these choices, so it is read leniently and a
// broken file gives the defaults.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "state/model.h"
#include "state/user/user_folders.h"

namespace quillmoor {

// The narrowest each resizable panel may be made; the stylesheet's `min-width`s agree.
inline constexpr int kMinListWidth = 200;
inline constexpr int kMinCenterWidth = 320;
// A stored width above this is taken for a damaged value.
inline constexpr int kMaxPanelWidth = 4000;

struct PanelWidths {
  int list = 260;
  // Wide enough for the center's two tabs on one line each, and a readable editor line.
  int center = 480;

  bool operator==(const PanelWidths&) const = default;
};

// The order of a list's rows: by file name, or by date, newest first.
enum class ListSort : std::uint8_t { Name, Newest };

struct UiState {
  PanelWidths panels;
  // The theme the user switched to: light or dark. Nothing follows the system.
  std::optional<bool> light_theme;
  ListSort blog_sort = ListSort::Name;
  ListSort linkedin_sort = ListSort::Newest;

  ListSort sort(AppMode workspace) const {
    return workspace == AppMode::LinkedIn ? linkedin_sort : blog_sort;
  }
  ListSort& sort(AppMode workspace) {
    return workspace == AppMode::LinkedIn ? linkedin_sort : blog_sort;
  }

  bool operator==(const UiState&) const = default;
};

// A width the user asked for, kept within the panel's minimum and the maximum.
inline int clamp_panel_width(int width, int minimum) {
  return std::clamp(width, minimum, kMaxPanelWidth);
}

// Full path of "ui.json"; empty without a home folder (nothing is then read or written).
std::string ui_state_path(const UserFolders& folders);

// The stored state, or the defaults. A missing, unreadable or broken file gives the
// defaults; a value of the wrong type or out of range gives that value's default, and
// unknown keys are ignored.
UiState load_ui_state(const UserFolders& folders);
UiState parse_ui_state(std::string_view json);

// Writes the state atomically, creating the folder first. A failure is also logged.
Done save_ui_state(const UiState& state, const UserFolders& folders);
std::string ui_state_json(const UiState& state);

// The rows of `records` in the order `sort` asks for. Newest first compares the `date`
// texts (YYYY-MM-DD) from the latest; equal dates, and rows without a date (last), go by
// file name. Records need `file_name` and `date`.
template <class Record>
std::vector<const Record*> in_order(const std::vector<Record>& records, ListSort sort) {
  std::vector<const Record*> out;
  out.reserve(records.size());
  for (const Record& record : records) out.push_back(&record);
  auto by_name = [](const Record* a, const Record* b) { return a->file_name < b->file_name; };
  auto newest = [](const Record* a, const Record* b) {
    if (a->date != b->date) return a->date > b->date;
    return a->file_name < b->file_name;
  };
  // The lists are read in name order already: sorting again is skipped.
  if (sort == ListSort::Name) {
    if (!std::ranges::is_sorted(out, by_name)) std::ranges::stable_sort(out, by_name);
  } else {
    std::ranges::stable_sort(out, newest);
  }
  return out;
}

// The same for a compact list: the places of its rows, in order.
template <class Fields>
std::vector<std::uint32_t> in_order(const CompactList<Fields>& records, ListSort sort) {
  std::vector<std::uint32_t> out(records.size());
  std::iota(out.begin(), out.end(), std::uint32_t{0});
  auto by_name = [&](std::uint32_t a, std::uint32_t b) {
    return records.row(a).file_name() < records.row(b).file_name();
  };
  auto newest = [&](std::uint32_t a, std::uint32_t b) {
    const std::string_view date_a = records.row(a).date();
    const std::string_view date_b = records.row(b).date();
    if (date_a != date_b) return date_a > date_b;
    return by_name(a, b);
  };
  if (sort == ListSort::Name) {
    if (!std::is_sorted(out.begin(), out.end(), by_name))
      std::stable_sort(out.begin(), out.end(), by_name);
  } else {
    std::stable_sort(out.begin(), out.end(), newest);
  }
  return out;
}

}  // namespace quillmoor
