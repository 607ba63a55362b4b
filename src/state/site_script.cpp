#include "state/site_script.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace quillmoor {

namespace {

// The variables that hold API keys; the script never needs them.
constexpr std::array<std::string_view, 2> kKeyVariables = {"DEEPSEEK_API_KEY", "ANTHROPIC_API_KEY"};

// How many lines of the script's output a failure shows.
constexpr std::size_t kReportedLines = 10;

// The report, then the end of the output on the lines below, if there is any.
std::string with_output(std::string report, const std::string& output) {
  const std::string tail = last_lines(output, kReportedLines);
  if (!tail.empty()) report += "\n" + tail;
  return report;
}

}  // namespace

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
  if (outcome.timed_out)
    return with_output(
        fmt::format("Site script stopped after {} s.",
                    std::chrono::ceil<std::chrono::seconds>(outcome.time_limit).count()),
        outcome.output);
  if (outcome.exit_code == 0) return "Site data updated.";
  if (outcome.exit_code)
    return with_output(fmt::format("Site script failed (exit {}):", *outcome.exit_code),
                       outcome.output);
  return with_output(fmt::format("Site script ended by signal {}.", outcome.signal.value_or(0)),
                     outcome.output);
}

}  // namespace quillmoor
