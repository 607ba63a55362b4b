/*
 * Drives a whole application against a fake model provider for the tests of both workspaces. The
 * constructor installs a watched transport and lets the provider fill in the app's environment.
 * After that, start writes the project and configuration, launches the app and opens the tab. A
 * test then fills the form, pumps the app's work until a condition holds, and reads the queue
 * folder to see what was saved.
 */
#include "workspace_llm_test.h"

#include <fmt/format.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <stdexcept>

#include "support/post_files.h"
#include "support/run_until.h"

namespace quillmoor::test {

namespace fs = std::filesystem;

const Workspace kBlogWorkspace{
    .name = "Blog",
    .other = "LinkedIn",
    .provider = Provider::DeepSeek,
    .provider_name = "DeepSeek",
    .key_variable = "DEEPSEEK_API_KEY",
    .queue = "content/{}/queue",
    .generating = "Generating blog post…",
    .empties_form = false,
    .post_file = [](std::string_view title,
                    std::string_view lang) { return post_text({.title = title, .lang = lang}); },
};

const Workspace kLinkedInWorkspace{
    .name = "LinkedIn",
    .other = "Blog",
    .provider = Provider::Claude,
    .provider_name = "Claude",
    .key_variable = "ANTHROPIC_API_KEY",
    .queue = "content/{}/linkedin/queue",
    .generating = "Generating LinkedIn post…",
    .empties_form = true,
    .post_file = [](std::string_view title,
                    std::string_view lang) { return linkedin_file(title, "", "x", "draft", lang); },
};

namespace {

constexpr const char* kProjectFile =
    "site_name: Carnet\nsite_url: https://carnet.example\nauthor: Ann\ndefault_tags: []\n"
    "system_prompt: You write.\nsocial_enabled: {}\n";

}  // namespace

// The returned closure counts first and then forwards, so a cancellation is counted even when the
// inner transport returned an empty Cancel. It captures this, so the transport must outlive each
// Cancel it hands out.
Cancel WatchedTransport::post(HttpRequest request, Done done) {
  Cancel cancel = m_inner->post(std::move(request), std::move(done));
  return [this, cancel] {
    ++cancelled;
    if (cancel) cancel();
  };
}

WorkspaceLlmTest::WorkspaceLlmTest(const Workspace& workspace)
    : workspace(workspace), provider(workspace.provider) {
  // The server may still write to a connection the program has just dropped.
  std::signal(SIGPIPE, SIG_IGN);
  use_transport({});
  provider.serve(app.environment);
}

// The fixture and the app share one watched object, so cancelled reflects what the app abandoned.
// Each call installs a new object, whose count starts again at zero.
void WorkspaceLlmTest::use_transport(CurlOptions options) {
  auto curl = CurlTransport::create(app, std::move(options));
  if (!curl) throw std::runtime_error(curl.error().text);
  transport = std::make_shared<WatchedTransport>(*curl);
  app.transport = transport;
}

void WorkspaceLlmTest::start(bool social, std::optional<std::string> key,
                             Element (*root)(Scope&, const Services*)) {
  app.write_file("quillmoor.yaml", fmt::format(kProjectFile, social ? "true" : "false"));
  // Creates the English queue folder with a placeholder, which queue leaves out of its list.
  app.write_file("content/en/queue/.keep", "");
  app.store_config({.project_path = app.project(), .provider = workspace.provider, .api_key = key});
  app.start(root);
  app.click(".topbar .tab", workspace.name);
}

void WorkspaceLlmTest::fill_form(std::string_view title, std::string_view lang,
                                 std::string_view angle) {
  app.input(".form input", title);
  app.input(".form textarea", angle);
  app.click(".form .lang-tabs .tab", lang);
}

bool WorkspaceLlmTest::wait_for_requests(std::size_t n) {
  return pump_until(
      app, [&] { return provider.requests().size() >= n; }, 30s);
}

bool WorkspaceLlmTest::wait_until_idle() {
  return pump_until(
      app, [&] { return app.text(".btn-generate") == "Generate & queue"; }, 30s);
}

std::vector<std::string> WorkspaceLlmTest::queue(std::string_view lang) const {
  std::vector<std::string> names;
  std::error_code ignored;
  // With the error code, a folder that cannot be opened gives an empty range, so a queue not yet
  // created reads as no posts.
  for (const auto& entry :
       fs::directory_iterator(app.path(fmt::format(fmt::runtime(workspace.queue), lang)), ignored))
    if (entry.path().filename() != ".keep") names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

}  // namespace quillmoor::test
