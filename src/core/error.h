#pragma once

#include <expected>
#include <string>
#include <utility>

namespace quillmoor {

// An expected failure. `text` is what the user may see; `cause` keeps the underlying
// reason (a transport or parser message) for the log and is never shown.
struct Error {
  std::string text;
  std::string cause;

  Error() = default;
  explicit Error(std::string display_text, std::string underlying_cause = {})
      : text(std::move(display_text)), cause(std::move(underlying_cause)) {}

  bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

// The success value of an operation that returns nothing.
using Done = Result<void>;

inline std::unexpected<Error> fail(std::string text, std::string cause = {}) {
  return std::unexpected(Error(std::move(text), std::move(cause)));
}

}  // namespace quillmoor
