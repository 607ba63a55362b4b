#pragma once

// The fixture of the workspaces' model-driven flows (generation, translation): the whole
// application with a fake provider behind the real HTTP client, in the blog or the
// LinkedIn workspace.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "api/curl_transport.h"
#include "api/http_transport.h"
#include "support/environment.h"
#include "support/fake_provider.h"
#include "support/test_app.h"

namespace quillmoor::test {

// What tells the two workspaces' generations apart, as a user sees them.
struct Workspace {
  const char* name;   // its tab in the top bar
  const char* other;  // the other workspace's tab
  // The provider its tests configure, as the program names it, and the environment
  // variable that may hold that provider's key.
  Provider provider;
  const char* provider_name;
  const char* key_variable;
  // The queue folder of a language, "{}" standing for the language.
  const char* queue;
  // The status line while the post is asked for.
  const char* generating;
  // Whether a saved post empties the form (else the form keeps what was typed).
  bool empties_form;
  // A queued post of `title` in `lang`, as another program would write it.
  std::string (*post_file)(std::string_view title, std::string_view lang);
};

extern const Workspace kBlogWorkspace;
extern const Workspace kLinkedInWorkspace;

inline void PrintTo(const Workspace& workspace, std::ostream* out) {
  *out << workspace.name;
}

inline constexpr const char* kKey = "sk-test";
inline constexpr const char* kAngle = "An angle";

// Forwards to the real transport and counts the requests that were abandoned.
class WatchedTransport final : public HttpTransport {
 public:
  explicit WatchedTransport(std::shared_ptr<HttpTransport> inner) : m_inner(std::move(inner)) {}

  Cancel post(HttpRequest request, Done done) override;

  int cancelled = 0;

 private:
  std::shared_ptr<HttpTransport> m_inner;
};

class WorkspaceLlmTest : public testing::Test {
 protected:
  explicit WorkspaceLlmTest(const Workspace& workspace = kBlogWorkspace);

  // Writes the project file, with the blog's teasers on or off, and the configuration
  // naming the workspace's provider with `key`, then starts the application (with `root`,
  // if given) and opens the workspace.
  void start(bool social, std::optional<std::string> key = kKey,
             Element (*root)(Scope&, const Services*) = nullptr);

  // Puts a real transport with `options` in place of the default one; before `start`.
  void use_transport(CurlOptions options);

  // Types the title (or topic) and the angle, and picks the language.
  void fill_form(std::string_view title, std::string_view lang = "FR",
                 std::string_view angle = kAngle);

  // Runs the program's work until the fake provider has received `n` requests.
  bool wait_for_requests(std::size_t n);

  // Runs the program's work until the form offers to generate again.
  bool wait_until_idle();

  // The file names in the workspace's queue folder of `lang`, sorted.
  std::vector<std::string> queue(std::string_view lang) const;

  const Workspace& workspace;
  // Loopback requests must not go through a proxy.
  ScopedEnv no_proxy{"no_proxy", "*"};
  ScopedEnv no_proxy_upper{"NO_PROXY", "*"};
  FakeProvider provider;
  TestApp app;
  // Declared after the app: released first, while the app it posts to still exists. The
  // app holds it too, until its own end; its requests end with the views before that.
  std::shared_ptr<WatchedTransport> transport;
};

}  // namespace quillmoor::test
