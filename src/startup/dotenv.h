#pragma once

// The `.env` file: NAME=value lines that fill in the providers' API keys when the
// environment does not set them.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {

struct EnvAssignment {
  std::string name;
  std::string value;
  bool operator==(const EnvAssignment&) const = default;
};

// The assignments of a `.env` text, in order, up to the first line that is not one.
//   NAME=value            blank lines and lines starting with "#" are skipped
//   export NAME=value     an optional "export " is accepted
//   NAME="value"          one pair of single or double quotes around the value is
//   NAME='value'          removed; inside them the text is taken as it is
//   NAME=value # note     an unquoted value ends before " #"
// Spaces around the name and the value are dropped; NAME is letters, digits and "_", not
// starting with a digit.
std::vector<EnvAssignment> parse_dotenv(std::string_view text);

// The nearest regular file named ".env" in `start` or one of its ancestors.
std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start);

// Whether a `.env` file may set `name`. Only the API keys qualify: the file may lie in any
// folder the program is started from, such as a freshly cloned one, and must not be able
// to send the key to another host, move the configuration or load code into the program.
bool is_dotenv_variable(std::string_view name);

// Sets the API keys named in the `.env` file nearest to `start` that the environment does
// not have yet; every other name is logged and ignored. A missing or unreadable file, or a
// line that cannot be read, is not an error.
void load_dotenv(const std::filesystem::path& start);

}  // namespace quillmoor
