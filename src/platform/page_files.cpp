/*
 * Turns the built-in files into a map held in memory and answers lookups on it by URI. The map's
 * keys are plain relative paths, so a lookup strips the origin, query and fragment before it
 * searches. Content types and the ready message are worked out from their text alone, without the
 * map.
 */
#include "platform/page_files.h"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace quillmoor {

PageFiles to_page_files(std::span<const EmbeddedFile> files) {
  PageFiles result;
  // If a path occurs twice, emplace keeps the first file.
  for (const auto& file : files) result.emplace(std::string(file.path), std::string(file.content));
  return result;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const auto& [extension, type] : kTypes) {
    // The match is case-sensitive and needs something before the extension, so "a/.css" gets the
    // fallback type.
    if (name.size() > extension.size() && name.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

// The result points into `files`, so it is valid only while that entry exists.
const std::string* find_page_file(const PageFiles& files, std::string_view uri) {
  if (!uri.starts_with(kPageOrigin)) return nullptr;
  auto path = uri.substr(kPageOrigin.size());
  path = path.substr(0, path.find_first_of("?#"));
  const auto it = files.find(path);
  return it == files.end() ? nullptr : &it->second;
}

bool is_ready_message(std::string_view message) {
  // With exceptions off, malformed text yields a discarded value, which fails the object test
  // below.
  const auto json = nlohmann::json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return false;
  const auto type = json.find("type");
  return type != json.end() && *type == "ready";
}

}  // namespace quillmoor
