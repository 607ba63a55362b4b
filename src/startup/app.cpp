#include "startup/app.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "api/curl_transport.h"
#include "api/http_transport.h"
#include "platform/command_line.h"
#include "platform/gtk_host.h"
#include "startup/dotenv.h"
#include "startup/logger.h"

namespace quillmoor {
namespace {

// For start-up benchmarks: the program ends once the first complete screen is painted.
bool exit_after_first_paint() {
  const char* value = std::getenv("QUILLMOOR_EXIT_AFTER_FIRST_PAINT");
  return value && std::string_view(value) == "1";
}

}  // namespace

int run_app(int argc, char** argv, Element (*root)(Scope&)) {
  const auto command_line = parse_command_line(argc, argv);
  if (!command_line) {
    std::fprintf(stderr, "%s\n", usage_line(argc > 0 ? argv[0] : "quillmoor").c_str());
    return 2;
  }
  if (command_line->help || command_line->version) {
    const std::string text =
        command_line->help ? help_text(argc > 0 ? argv[0] : "quillmoor") : version_text();
    std::printf("%s\n", text.c_str());
    return 0;
  }

  install_logger();
  std::error_code cwd_error;
  const auto cwd = std::filesystem::current_path(cwd_error);
  if (!cwd_error) load_dotenv(cwd);

  auto host = GtkHost::create({.automation = command_line->automation});
  if (!host) {
    spdlog::error("{} ({})", host.error().text, host.error().cause);
    return 1;
  }

  // Replies of the LLM providers reach the views on the UI thread through the host.
  auto transport = CurlTransport::create(**host);
  if (!transport) {
    spdlog::error("{} ({})", transport.error().text, transport.error().cause);
    return 1;
  }
  set_http_transport(*transport);

  {
    // The views and their tasks go before the transport and the host they use.
    Runtime runtime(**host);
    if (exit_after_first_paint()) {
      runtime.on_first_paint = [&host] {
        spdlog::info("First screen painted; exiting as QUILLMOOR_EXIT_AFTER_FIRST_PAINT asks");
        (*host)->close();
      };
    }
    runtime.mount(root);
    (*host)->run();
  }
  set_http_transport(nullptr);
  return 0;
}

}  // namespace quillmoor
