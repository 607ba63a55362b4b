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

// What an operation that can fail gives back: its value, or the reason it failed. A result
// must be looked at; one that may be ignored says so with a `(void)` at the call.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result(std::expected<T, Error> other) : std::expected<T, Error>(std::move(other)) {}

  // Two results compare as the expected values they are.
  friend bool operator==(const Result& a, const Result& b) {
    return static_cast<const std::expected<T, Error>&>(a) ==
           static_cast<const std::expected<T, Error>&>(b);
  }
};

// The success value of an operation that returns nothing.
using Done = Result<void>;

inline std::unexpected<Error> fail(std::string text, std::string cause = {}) {
  return std::unexpected(Error(std::move(text), std::move(cause)));
}

}  // namespace quillmoor
