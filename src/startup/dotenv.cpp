/*
 * Finds the nearest `.env` file, parses it and copies the accepted assignments into the process
 * environment. load_dotenv drives the steps: find_dotenv walks up the folders, parse_dotenv splits
 * the text with is_name and parse_value as its checks, and is_dotenv_variable filters the names.
 * The outcome travels only through setenv, so this has to run before the environment is copied for
 * the rest of the program.
 */
#include "startup/dotenv.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/ascii.h"
#include "state/model.h"
#include "state/text/text.h"

namespace quillmoor {
namespace {

bool is_name(std::string_view name) {
  const auto letter = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  if (name.empty() || !letter(name.front())) return false;
  for (char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

// The value of an assignment, or nothing when it cannot be read.
std::optional<std::string> parse_value(std::string_view raw) {
  raw = trim_ascii_blanks(raw);
  if (!raw.empty() && (raw.front() == '"' || raw.front() == '\'')) {
    // The first matching quote closes the value, as a backslash escapes nothing. With `"a#b" #
    // note` the closing quote is at 4, so the value is the 3 characters `a#b`, and only a note may
    // follow.
    const auto close = raw.find(raw.front(), 1);
    if (close == std::string_view::npos) return std::nullopt;
    const auto rest = trim_ascii_blanks(raw.substr(close + 1));
    if (!rest.empty() && rest.front() != '#') return std::nullopt;
    return std::string(raw.substr(1, close - 1));
  }
  // A "#" starts a note only after a blank: `a#b` stays whole, while `a #b` gives `a`.
  for (std::size_t i = 1; i < raw.size(); ++i) {
    if (raw[i] == '#' && (raw[i - 1] == ' ' || raw[i - 1] == '\t'))
      return std::string(trim_ascii_blanks(raw.substr(0, i)));
  }
  return std::string(raw);
}

}  // namespace

std::vector<EnvAssignment> parse_dotenv(std::string_view text) {
  std::vector<EnvAssignment> result;
  // A UTF-8 byte order mark would stick to the first name, which is_name would then refuse, ending
  // the parse with no assignments.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    // The last line may lack a newline. Without this case, npos + 1 would wrap to 0 and the same
    // text would be read forever.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);

    line = trim_ascii_blanks(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.starts_with("export ") || line.starts_with("export\t"))
      line = trim_ascii_blanks(line.substr(7));
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) break;
    const auto name = trim_ascii_blanks(line.substr(0, equals));
    auto value = parse_value(line.substr(equals + 1));
    if (!is_name(name) || !value) break;
    result.push_back({std::string(name), std::move(*value)});
  }
  return result;
}

std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start) {
  for (auto dir = start;; dir = dir.parent_path()) {
    const auto candidate = dir / ".env";
    // With an error code, a folder that cannot be examined counts as having no file and the climb
    // goes on, instead of throwing.
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    // The root is its own parent, so the climb ends there, after the root's own candidate was
    // tried.
    if (dir == dir.parent_path() || dir.empty()) return std::nullopt;
  }
}

bool is_dotenv_variable(std::string_view name) {
  return std::ranges::any_of(kProviders,
                             [&](const ProviderInfo& info) { return name == info.key_variable; });
}

void load_dotenv(const std::filesystem::path& start) {
  const auto path = find_dotenv(start);
  if (!path) return;
  std::ifstream in(*path, std::ios::binary);
  if (!in.is_open()) return;
  const std::string text(std::istreambuf_iterator<char>(in), {});
  for (const auto& [name, value] : parse_dotenv(text)) {
    if (!is_dotenv_variable(name)) {
      // The name only: a value may be a secret.
      spdlog::warn("Ignoring {} in {}: a .env file may only set the API keys", log_text(name),
                   log_text(path->string()));
      continue;
    }
    ::setenv(name.c_str(), value.c_str(), /*overwrite=*/0);
  }
}

}  // namespace quillmoor
