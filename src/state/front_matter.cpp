#include "state/front_matter.h"

#include <algorithm>

#include "state/text.h"

namespace quillmoor {

namespace {

std::string_view field_value(std::string_view rest) {
  rest = trim_unicode_space(rest);
  while (!rest.empty() && rest.front() == '"') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '"') rest.remove_suffix(1);
  return rest;
}

}  // namespace

std::pair<std::string_view, std::string_view> split_front_matter(std::string_view text) {
  if (text.starts_with("---")) {
    const std::string_view rest = text.substr(3);
    if (const size_t fence = rest.find("\n---"); fence != std::string_view::npos) {
      std::string_view body = rest.substr(fence + 4);
      body.remove_prefix(std::min(body.find_first_not_of('\n'), body.size()));
      return {rest.substr(0, fence), body};
    }
  }
  return {{}, text};
}

void find_front_matter_fields(std::string_view front_matter, std::span<const std::string_view> keys,
                              std::span<std::optional<std::string_view>> found) {
  std::ranges::fill(found, std::nullopt);
  size_t missing = keys.size();
  size_t pos = 0;
  while (missing > 0 && pos < front_matter.size()) {
    std::string_view line;
    const size_t end = front_matter.find('\n', pos);
    if (end == std::string_view::npos) {
      line = front_matter.substr(pos);
      pos = front_matter.size();
    } else {
      line = front_matter.substr(pos, end - pos);
      if (line.ends_with('\r')) line.remove_suffix(1);
      pos = end + 1;
    }
    for (size_t i = 0; i < keys.size(); ++i) {
      const std::string_view key = keys[i];
      if (!found[i] && line.size() > key.size() && line[key.size()] == ':' &&
          line.starts_with(key)) {
        found[i] = field_value(line.substr(key.size() + 1));
        --missing;
      }
    }
  }
}

std::optional<std::string> front_matter_field(std::string_view front_matter, std::string_view key) {
  const auto found = front_matter_fields(front_matter, std::array{key});
  if (!found[0]) return std::nullopt;
  return std::string(*found[0]);
}

}  // namespace quillmoor
