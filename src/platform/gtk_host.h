#pragma once

// The application window: a GTK 3 window holding a WebKitGTK web view that shows the
// page served from app://main/. The rest of the program sees it only as a Host; GTK and
// WebKit types stay inside src/platform.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/error.h"
#include "platform/page_files.h"
#include "ui/host.h"

namespace quillmoor {

struct HostOptions {
  // Lets a WebDriver session drive the window (see `--automation`).
  bool automation = false;
  // Files served under app://main/ in place of the built-in page, for tests.
  PageFiles page_files{};
  // Opens a clicked http(s) or mailto link outside the app. Unset: the desktop's
  // default handler for the link.
  std::function<void(const std::string& uri)> open_external{};
};

class GtkHost final : public Host {
 public:
  // Opens the window and starts loading the page. Fails when GTK cannot start (no
  // display).
  static Result<std::unique_ptr<GtkHost>> create(const HostOptions& options);

  GtkHost(const GtkHost&) = delete;
  GtkHost& operator=(const GtkHost&) = delete;
  ~GtkHost() override;

  void post(std::function<void()> work) override;
  Cancel start_timer(std::chrono::milliseconds delay, std::function<void()> fire) override;
  void send_to_page(std::string batch) override;
  void copy_text(std::string text) override;
  Cancel prefers_light_scheme(std::function<void(std::optional<bool>)> done) override;
  Cancel pick_folder(std::string title,
                     std::function<void(std::optional<std::string>)> done) override;
  Cancel when_page_fails(std::function<void()> done) override;
  void set_served_folder(std::string folder) override;

  // For checks of the window itself; the program reaches the page only through the
  // Host operations above. Both wait until the page reports "ready".
  // Runs a script in the page; its result is neither awaited nor examined.
  void run_script(std::string script);
  // Evaluates `function_body` as the body of a function in the page and completes with
  // its result when that is a boolean, with nothing otherwise (or when it throws).
  Cancel eval_bool(std::string function_body, std::function<void(std::optional<bool>)> done);

  // Runs the main loop until the window is closed.
  void run();
  // Closes the window, which ends `run`.
  void close();
  // Closes the window as the user would, but without the close question, for a program
  // told to quit: a question already showing goes away, and `on_close_answer` gets Keep.
  void quit();

  // Whether the window has the keyboard focus.
  bool window_active() const;
  // Brings the window forward and gives it the focus.
  void present_window();

 private:
  struct Native;
  GtkHost();
  std::unique_ptr<Native> m_native;
};

}  // namespace quillmoor
