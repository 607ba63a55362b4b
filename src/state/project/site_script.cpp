/*
 * Works out the command a project runs after a publish, looks up the user's answer on whether it
 * may run, and supplies what surrounds the run: the program's path, the environment, the command
 * as shown text and the words for how it ended. The command is kept as a list of words from the
 * project's settings or its site script, and the trust lookup takes those same words. Nothing here
 * starts a process or keeps state between calls.
 */
#include "state/project/site_script.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "state/disk/files.h"

namespace quillmoor {

namespace {

// The variables that hold API keys; the script never needs them.
constexpr std::array<std::string_view, 2> kKeyVariables = {"DEEPSEEK_API_KEY", "ANTHROPIC_API_KEY"};

// How many lines of the script's output a failure shows.
constexpr std::size_t kReportedLines = 10;

// The report, then the end of the output on the lines below, if there is any.
std::string with_output(std::string report, const std::string& output) {
  const std::string tail = last_lines(output, kReportedLines);
  // With no output the report stays a single line, without a trailing newline.
  if (!tail.empty()) report += "\n" + tail;
  return report;
}

// A character that would hide or reorder what the command line shows.
bool is_hiding_character(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0x200b && c <= 0x200f) ||
         (c >= 0x2028 && c <= 0x202e) || (c >= 0x2060 && c <= 0x2069) || c == 0xfeff;
}

// The code points of `word`, each with the bytes it takes; an ill-formed byte stands for
// itself and counts as hiding.
template <class F>
void each_character(std::string_view word, F&& f) {
  for (std::size_t i = 0; i < word.size();) {
    const auto lead = static_cast<unsigned char>(word[i]);
    // A lone continuation byte (0x80 to 0xbf) gets length 0, which marks it as ill-formed below.
    const std::size_t length = lead < 0x80    ? 1
                               : lead >= 0xf0 ? 4
                               : lead >= 0xe0 ? 3
                               : lead >= 0xc0 ? 2
                                              : 0;
    bool well_formed = length > 0 && i + length <= word.size();
    char32_t c = length == 1 ? lead : lead & (0x3f >> (length - 1));
    for (std::size_t k = 1; well_formed && k < length; ++k) {
      const auto next = static_cast<unsigned char>(word[i + k]);
      well_formed = (next & 0xc0) == 0x80;
      // Each continuation byte adds six bits: e2 80 ae starts at 2, becomes 0x80 and ends as
      // 0x202e, a character that reorders text.
      c = (c << 6) | (next & 0x3f);
    }
    if (!well_formed) {
      f(word.substr(i, 1), std::optional<char32_t>{});
      // Only one byte is skipped, so the bytes after a broken sequence are tried again as starts
      // of their own.
      ++i;
      continue;
    }
    f(word.substr(i, length), std::optional<char32_t>{c});
    i += length;
  }
}

// Shows a word in one of three forms: bare when all its characters are plain, in single quotes
// otherwise, and as $'...' with escapes when any character is hiding. The first pass only decides
// whether escapes are needed.
std::string quoted_word(std::string_view word) {
  bool hiding = false;
  each_character(word, [&](std::string_view, std::optional<char32_t> c) {
    hiding = hiding || !c || is_hiding_character(*c);
  });
  if (hiding) {
    std::string shown = "$'";
    each_character(word, [&](std::string_view bytes, std::optional<char32_t> c) {
      if (!c)
        shown += fmt::format("\\x{:02x}", static_cast<unsigned char>(bytes[0]));
      else if (*c == '\'' || *c == '\\')
        shown += fmt::format("\\{}", static_cast<char>(*c));
      else if (is_hiding_character(*c))
        shown += *c < 0x80 ? fmt::format("\\x{:02x}", static_cast<unsigned>(*c))
                           : fmt::format("\\u{:04x}", static_cast<unsigned>(*c));
      else
        shown += bytes;
    });
    return shown + "'";
  }
  // An empty word is not plain, so it shows as '' instead of vanishing from the line.
  const bool plain = !word.empty() && std::ranges::all_of(word, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("-_./=:,+@%").find(c) != std::string_view::npos;
  });
  if (plain) return std::string(word);
  std::string shown = "'";
  // A single quote cannot stand inside single quotes, so the quotes are closed around an escaped
  // one: it's becomes 'it'\''s'.
  for (const char c : word) shown += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return shown + "'";
}

bool is_executable_file(const std::string& path) {
  struct stat st;
  // A directory can pass the X_OK check too, so the file must also be a regular one; stat follows
  // symbolic links.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> find_program(std::string_view name, std::string_view search_path,
                                        const std::string& working_folder) {
  if (name.empty()) return std::nullopt;
  const auto found = [&](std::string_view folder,
                         std::string_view file) -> std::optional<std::string> {
    std::string path = join_path(join_path(working_folder, folder), file);
    if (is_executable_file(path)) return path;
    return std::nullopt;
  };
  // A name with a slash is a path already: it is tried once from the working folder and the search
  // path is ignored.
  if (name.find('/') != std::string_view::npos) return found("", name);
  while (true) {
    const size_t colon = search_path.find(':');
    // Without a colon, substr takes all that is left, so the last folder is still tried before the
    // search gives up. The first match wins.
    if (auto path = found(search_path.substr(0, colon), name)) return path;
    if (colon == std::string_view::npos) return std::nullopt;
    search_path.remove_prefix(colon + 1);
  }
}

std::optional<SiteCommand> after_publish_command(const ProjectConfig& config,
                                                 const std::string& folder) {
  if (config.publish_command) {
    // A command set but empty means that nothing runs, even when the project has a site script;
    // only an unset one falls through to the script.
    if (config.publish_command->empty()) return std::nullopt;
    return *config.publish_command;
  }
  const std::string script = join_path(folder, kSiteScriptPath);
  if (!path_exists(script) || is_directory(script)) return std::nullopt;
  // The script's path is left relative to the project, so the command has to run with that folder
  // as its working folder.
  return SiteCommand{std::string(kNodeProgram), std::string(kSiteScriptPath)};
}

std::string command_line(const SiteCommand& command) {
  std::string line;
  for (const std::string& word : command) {
    if (!line.empty()) line += ' ';
    line += quoted_word(word);
  }
  return line;
}

CommandTrust command_trust(const TrustStore& trust, const ProjectConfig& config,
                           const std::string& folder) {
  CommandTrust result{.command = after_publish_command(config, folder), .answer = {}};
  // Without a command the answer keeps its default value, so callers must look at the command
  // first.
  if (result.command) result.answer = trust.answer(folder, *result.command);
  return result;
}

CommandTrust git_trust(const TrustStore& trust, const ProjectConfig& config,
                       const std::string& folder) {
  // The git command stands in only when nothing runs after a publish; otherwise the answer is the
  // one for the publish command.
  CommandTrust result = command_trust(trust, config, folder);
  if (!result.command)
    result = {.command = kGitCommand, .answer = trust.answer(folder, kGitCommand)};
  return result;
}

std::vector<std::string> site_script_environment(const Environment& env) {
  std::vector<std::string> entries;
  for (const auto& [name, value] : env.variables) {
    if (std::find(kKeyVariables.begin(), kKeyVariables.end(), name) != kKeyVariables.end())
      continue;
    entries.push_back(name + "=" + value);
  }
  return entries;
}

std::string last_lines(std::string_view text, std::size_t count) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  std::size_t start = text.size();
  // Walks back from the end until it meets the newline before the wanted lines. For "a\nb\nc" and
  // a count of 2, the second newline found is at 1, so the result starts at 2: "b\nc". A text with
  // fewer lines is returned whole, and a count of 0 gives nothing.
  for (std::size_t seen = 0; start > 0 && seen < count;) {
    --start;
    if (text[start] == '\n' && ++seen == count) {
      ++start;
      break;
    }
  }
  return std::string(text.substr(start));
}

std::string describe_outcome(const SiteScriptOutcome& outcome) {
  if (!outcome.start_error.empty())
    return fmt::format("Site script could not start: {}", outcome.start_error);
  // Tested before the exit code and the signal, so that a run that hit its limit is reported as
  // such however it ended. The limit is rounded up to whole seconds: 1.5 s shows as 2.
  if (outcome.timed_out)
    return with_output(
        fmt::format("Site script stopped after {} s.",
                    std::chrono::ceil<std::chrono::seconds>(outcome.time_limit).count()),
        outcome.output);
  // An exit code that is not set does not equal 0, so a script ended by a signal never counts as a
  // success.
  if (outcome.exit_code == 0) return "Site data updated.";
  if (outcome.exit_code)
    return with_output(fmt::format("Site script failed (exit {}):", *outcome.exit_code),
                       outcome.output);
  return with_output(fmt::format("Site script ended by signal {}.", outcome.signal.value_or(0)),
                     outcome.output);
}

}  // namespace quillmoor
