/*
 * Redirects spdlog's default logger into a string for the lifetime of one object, then puts the
 * earlier logger back.
 */
#pragma once

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <string>

namespace quillmoor::test {

// Holds what the program logs while it lives.
class LogCapture {
 public:
  LogCapture() : m_previous(spdlog::default_logger()) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(m_text);
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", std::move(sink)));
  }
  ~LogCapture() { spdlog::set_default_logger(m_previous); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const { return m_text.str(); }

 private:
  // The sink writes here by reference, so the destructor's body swaps the logger out before this
  // stream is destroyed.
  std::ostringstream m_text;
  std::shared_ptr<spdlog::logger> m_previous;
};

}  // namespace quillmoor::test
