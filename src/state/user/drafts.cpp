/*
 * Stores each draft as one JSON file whose name is a hash of the draft's key, so storing and
 * removing find the file from the key alone, without an index. Loading works the other way: it
 * lists the folder and takes each key from the file's content, not from its name.
 * stored_draft_json and parse_stored_draft must stay in step, since a draft that lacks one of the
 * text fields is refused.
 */
#include "state/user/drafts.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "state/disk/files.h"
#include "state/site/post_names.h"
#include "state/user/app_config.h"

namespace quillmoor {
namespace {

using Json = nlohmann::ordered_json;

// Ends every name file_name_of makes and is what load_stored_drafts filters on; changing it would
// hide the drafts already on disk.
constexpr std::string_view kSuffix = ".draft.json";

// These words go into both the file name's hash and the JSON, and parse_stored_draft accepts just
// these two. A further AppMode would be stored as "blog" until both functions know it.
const char* workspace_name(AppMode mode) {
  return mode == AppMode::LinkedIn ? "linkedin" : "blog";
}

// A file name that depends only on the key: a later write of the same post's draft
// replaces the earlier one. 64-bit FNV-1a over the fields, each followed by a NUL byte.
std::string file_name_of(const DraftKey& key) {
  std::uint64_t hash = 14695981039346656037ull;
  auto mix = [&](std::string_view text) {
    for (const char c : text) {
      // The cast keeps a byte above 0x7F from being sign-extended where char is signed, which
      // would change the hash between platforms.
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ull;
    }
    hash *= 1099511628211ull;  // the NUL: XOR with zero changes nothing
  };
  // The order of the fields is part of the file name. The NUL after each keeps the boundaries
  // apart: lang "a" with section "bc" feeds other bytes than "ab" with "c".
  for (std::string_view field :
       {std::string_view(key.project), std::string_view(workspace_name(key.workspace)),
        std::string_view(key.lang), std::string_view(key.section), std::string_view(key.file_name)})
    mix(field);
  // Zero-padded to 16 digits, so a hash of 0xabc gives "0000000000000abc.draft.json".
  return fmt::format("{:016x}{}", hash, kSuffix);
}

// The stamp a draft's file keeps of its post's file; nothing when it holds none or a
// damaged one.
std::optional<FileStamp> parse_base(const Json& draft) {
  const auto it = draft.find("base");
  if (it == draft.end() || !it->is_object()) return std::nullopt;
  const auto size = it->find("size"), modified = it->find("modified_ns"), hash = it->find("hash");
  // A negative size is refused, while modified_ns may be negative: is_number_integer takes signed
  // and unsigned values alike.
  if (size == it->end() || !size->is_number_unsigned() || modified == it->end() ||
      !modified->is_number_integer() || hash == it->end() || !hash->is_string())
    return std::nullopt;
  const std::string hex = hash->get<std::string>();
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
  // The whole string must be one hexadecimal number that fits 64 bits: "12zz" stops at the first
  // z, before the end, and a value that is too large sets the error.
  if (error != std::errc{} || end != hex.data() + hex.size() || hex.empty()) return std::nullopt;
  return FileStamp{.size = size->get<std::uint64_t>(),
                   .modified_ns = modified->get<std::int64_t>(),
                   .hash = value};
}

}  // namespace

std::string drafts_folder(const UserFolders& folders) {
  return folders.state.empty() ? std::string("drafts") : join_path(folders.state, "drafts");
}

std::string stored_draft_json(const StoredDraft& draft) {
  Json j = Json::object();
  j["project"] = draft.key.project;
  j["workspace"] = workspace_name(draft.key.workspace);
  j["lang"] = draft.key.lang;
  j["section"] = draft.key.section;
  j["file_name"] = draft.key.file_name;
  j["folder"] = draft.folder;
  j["text"] = draft.text;
  // An unknown base is left out altogether; parse_base then finds no member and gives nothing, so
  // the draft reads back equal.
  if (draft.base)
    j["base"] = {{"size", draft.base->size},
                 {"modified_ns", draft.base->modified_ns},
                 {"hash", fmt::format("{:016x}", draft.base->hash)}};
  return j.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::optional<StoredDraft> parse_stored_draft(std::string_view json) {
  const auto j = Json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  auto text = [&](const char* name) -> std::optional<std::string> {
    const auto it = j.find(name);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  const auto project = text("project"), workspace = text("workspace"), lang = text("lang"),
             section = text("section"), file_name = text("file_name"), folder = text("folder"),
             body = text("text");
  // Each text field must be present but may be empty. A damaged base, by contrast, costs only the
  // stamp and not the user's text.
  if (!project || !workspace || !lang || !section || !file_name || !folder || !body)
    return std::nullopt;
  if (*workspace != "blog" && *workspace != "linkedin") return std::nullopt;
  // A post in a subfolder of its list is named by its path inside the list's folder.
  if (!is_relative_inside(*file_name)) return std::nullopt;
  return StoredDraft{
      .key = {.project = *project,
              .workspace = *workspace == "linkedin" ? AppMode::LinkedIn : AppMode::Blog,
              .lang = *lang,
              .section = *section,
              .file_name = *file_name},
      .folder = *folder,
      .text = *body,
      .base = parse_base(j),
  };
}

Done store_draft(const std::string& folder, const StoredDraft& draft) {
  if (Done made = create_directories(folder); !made) return made;
  return write_file_atomic(join_path(folder, file_name_of(draft.key)), stored_draft_json(draft),
                           0600, ModeFilter::Exact);
}

Done remove_stored_draft(const std::string& folder, const DraftKey& key) {
  const std::string path = join_path(folder, file_name_of(key));
  if (!path_exists(path)) return {};
  return remove_file(path);
}

std::vector<StoredDraft> load_stored_drafts(const std::string& folder) {
  std::vector<StoredDraft> out;
  const auto dir = Directory::open(folder);
  if (!dir) return out;
  for (const std::string& name : dir->names()) {
    if (!name.ends_with(kSuffix)) continue;
    const auto text = dir->read_text(name.c_str());
    // A file that cannot be read or parsed is passed over and stays on disk, so one bad file does
    // not hide the other drafts.
    if (!text) continue;
    if (auto draft = parse_stored_draft(*text)) out.push_back(std::move(*draft));
  }
  return out;
}

}  // namespace quillmoor
