#pragma once

#include <optional>
#include <string>

namespace quillmoor::test {

// Sets (or, with no value, unsets) an environment variable for the life of the object and
// puts back what was there before.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

}  // namespace quillmoor::test
