/*
 * Moves files into the user's trash folder and back by renaming, never by copying. Each trashed
 * file is a pair under one name: the file itself in "files" and a text record of its old path and
 * deletion time in "info". move_to_trash finds and creates the folders, claims a free name through
 * the record, then moves the file. The TrashedFile it returns is what restore_from_trash needs to
 * undo the move.
 */
#include "state/disk/trash.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <filesystem>

#include <fmt/format.h>

#include "state/disk/files.h"

namespace quillmoor {

namespace {

// Beyond this many files of one name in the trash something else is wrong.
constexpr int kMaxTrashNames = 10000;

// The path as the info file holds it: percent-encoded, all but unreserved characters and
// separators.
std::string encode_path(std::string_view path) {
  std::string out;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    // Works byte by byte, so a space becomes "%20" and a UTF-8 "é" becomes "%C3%A9".
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || std::string_view("-_.~/").find(c) != std::string_view::npos)
      out += c;
    else
      out += fmt::format("%{:02X}", byte);
  }
  return out;
}

std::string local_timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// Creates the trash folders readable by the user alone, as every desktop expects them.
Done make_trash_folders(const std::string& trash) {
  const std::string_view parent = path_parent(trash);
  if (!parent.empty()) {
    if (auto made = create_directories(std::string(parent)); !made) return made;
  }
  // The trash folder comes first because the other two lie inside it. EEXIST is accepted here, and
  // the check after it rejects a plain file of that name.
  for (const std::string& folder : {trash, join_path(trash, "files"), join_path(trash, "info")}) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected(os_error(errno));
    if (!is_directory(folder)) return std::unexpected(os_error(ENOTDIR));
  }
  return {};
}

}  // namespace

Result<std::string> home_trash_folder(const Environment& environment) {
  // A relative XDG_DATA_HOME is passed over in favor of HOME.
  if (auto data = environment.non_empty("XDG_DATA_HOME"); data && data->starts_with('/'))
    return join_path(*data, "Trash");
  if (auto home = environment.non_empty("HOME"))
    return join_path(join_path(*home, ".local/share"), "Trash");
  return fail("no home folder is set");
}

Result<TrashedFile> move_to_trash(const std::string& path, const Environment& environment) {
  auto trash = home_trash_folder(environment);
  if (!trash) return std::unexpected(trash.error());
  if (auto made = make_trash_folders(*trash); !made) return std::unexpected(made.error());

  std::error_code ec;
  // Links are not resolved, so trashing a link moves the link and not its target.
  const std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
  if (ec) return std::unexpected(Error(ec.message()));
  const std::string info_text = fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n",
                                            encode_path(absolute), local_timestamp());

  // The info file is written first: creating it without replacing reserves the name.
  const std::string name(path_file_name(absolute));
  for (int n = 1; n <= kMaxTrashNames; ++n) {
    // The names tried for "a.md" are "a.md", "a.md.2", "a.md.3" and so on.
    const std::string trashed_name = n == 1 ? name : fmt::format("{}.{}", name, n);
    TrashedFile file{
        .original_path = absolute,
        .trashed_path = join_path(join_path(*trash, "files"), trashed_name),
        .info_path = join_path(join_path(*trash, "info"), trashed_name + ".trashinfo")};
    // A trashed file may have lost its record, so a free info name alone does not prove the name
    // is free.
    if (path_exists(file.trashed_path)) continue;
    auto reserved = create_file_exclusive(file.info_path, info_text);
    if (!reserved) return std::unexpected(reserved.error());
    if (!*reserved) continue;
    auto moved = rename_no_replace(absolute, file.trashed_path);
    if (moved && *moved) return file;
    (void)remove_file(file.info_path);
    // The reservation is withdrawn on either outcome, but only a name taken meanwhile leads to the
    // next number. Other failures, such as a trash on another file system, end the search.
    if (!moved) return std::unexpected(moved.error());
  }
  return std::unexpected(os_error(EEXIST));
}

Result<bool> restore_from_trash(const TrashedFile& file, const std::string& destination) {
  auto moved = rename_no_replace(file.trashed_path, destination);
  // The record goes only after the file is back. When the destination is taken the result is false
  // and the pair stays in the trash.
  if (moved && *moved) (void)remove_file(file.info_path);
  return moved;
}

}  // namespace quillmoor
