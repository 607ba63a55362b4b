/*
 * Sets up the application so that its real HTTP client talks to a fake provider on the loopback
 * interface. The constructor wires the transport and the base URL, and start then writes the
 * project and configuration before launching. Tests follow progress through wait_for_requests and
 * the queue folder.
 */
#include "blog_llm_test.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "api/curl_transport.h"
#include "support/run_until.h"

namespace quillmoor::test {

namespace fs = std::filesystem;

namespace {

// The single {} is filled with true or false by start.
constexpr const char* kProjectFile =
    "site_name: Carnet\nsite_url: https://carnet.example\nauthor: Ann\ndefault_tags: []\n"
    "system_prompt: You write.\nsocial_enabled: {}\n";

}  // namespace

BlogLlmTest::BlogLlmTest() {
  auto transport = CurlTransport::create(app);
  if (!transport) throw std::runtime_error(transport.error().text);
  app.transport = *transport;
  // The provider is declared before app, so its port is already known here, and it outlives the
  // application on teardown.
  app.environment.variables["QUILLMOOR_DEEPSEEK_BASE_URL"] = provider.base_url();
}

void BlogLlmTest::start(bool social, std::optional<std::string> key,
                        Element (*root)(Scope&, const Services*)) {
  app.write_file("quillmoor.yaml", fmt::format(kProjectFile, social ? "true" : "false"));
  app.write_file("content/en/queue/.keep", "");
  app.store_config({.project_path = app.project(), .provider = Provider::DeepSeek, .api_key = key});
  app.start(root);
}

bool BlogLlmTest::wait_for_requests(std::size_t n) {
  return pump_until(app, [&] { return provider.requests().size() >= n; });
}

std::vector<std::string> BlogLlmTest::queue(std::string_view lang) const {
  std::vector<std::string> names;
  // With an error code, a missing folder yields an empty list instead of an exception.
  std::error_code ignored;
  for (const auto& entry :
       fs::directory_iterator(app.path(fmt::format("content/{}/queue", lang)), ignored))
    if (entry.path().filename() != ".keep") names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

}  // namespace quillmoor::test
