#pragma once

#include <spdlog/spdlog.h>

#include <exception>
#include <string_view>

namespace quillmoor {

// Runs code of the rest of the program from a GLib callback. An exception must not
// unwind through GLib's C frames, so it ends here, in the log.
template <class F>
void guarded_call(std::string_view what, F&& f) noexcept {
  try {
    f();
  } catch (const std::exception& e) {
    spdlog::error("{} failed: {}", what, e.what());
  } catch (...) {
    spdlog::error("{} failed", what);
  }
}

}  // namespace quillmoor
