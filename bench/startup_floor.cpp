// The floor for start-up benchmarks: the least a GTK window with a WebKitGTK view can do
// to show a page the size of a full project. It opens the program's window (1280x800,
// never below 900x600), paints a static list of 10,000 rows and exits with status 0 once
// the page has painted it (two animation frames after the rows exist). bench/startup.sh
// compares the program against it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "platform/glib_ptr.h"

namespace {

constexpr int kRows = 10'000;

std::string static_page() {
  std::string html =
      "<!doctype html><html><head><meta charset=\"utf-8\"><style>"
      "body{margin:0;font-family:monospace;display:flex;height:100vh}"
      ".list{width:240px;overflow-y:auto}.post-item{padding:8px;border-bottom:1px solid #ccc}"
      ".post-item-title{font-weight:bold}.post-item-meta{color:#666;font-size:12px}"
      "</style></head><body><div class=\"list\">";
  html.reserve(html.size() + kRows * 200);
  for (int i = 0; i < kRows; ++i) {
    const std::string n = std::to_string(i);
    html += "<div class=\"post-item\"><div class=\"post-item-title\">Post number " + n +
            ": a title of an ordinary length</div><div class=\"post-item-meta\">2024-05-01 · "
            "queue</div></div>";
  }
  html +=
      "</div><script>requestAnimationFrame(() => requestAnimationFrame(() => "
      "window.webkit.messageHandlers.painted.postMessage('')));</script></body></html>";
  return html;
}

void on_painted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

}  // namespace

int main() {
  using namespace quillmoor;
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "startup_floor: no display\n");
    return 1;
  }
  const GMainLoopPtr loop(g_main_loop_new(nullptr, FALSE));

  const auto context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  const auto content =
      GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  const SignalConnection painted =
      connect_signal(content.get(), "script-message-received::painted", on_painted, loop.get());
  webkit_user_content_manager_register_script_message_handler(content.get(), "painted");

  const auto view = GObjectPtr<GtkWidget>::retain(
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                              "user-content-manager", content.get(), nullptr)));
  gtk_widget_set_size_request(view.get(), 900, 600);
  const auto window = GObjectPtr<GtkWidget>::retain(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(GTK_WINDOW(window.get()), "Quillmoor");
  gtk_window_set_default_size(GTK_WINDOW(window.get()), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window.get()), view.get());

  const std::string page = static_page();
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view.get()), page.c_str(), nullptr);
  gtk_widget_show_all(window.get());

  // A page that never paints must not hang the benchmark.
  struct Watchdog {
    GMainLoop* loop;
    bool fired = false;
  } watchdog{loop.get()};
  g_timeout_add_seconds(
      60,
      [](gpointer data) -> gboolean {
        auto* w = static_cast<Watchdog*>(data);
        w->fired = true;
        g_main_loop_quit(w->loop);
        return G_SOURCE_REMOVE;
      },
      &watchdog);
  g_main_loop_run(loop.get());
  gtk_widget_destroy(window.get());
  if (watchdog.fired) std::fprintf(stderr, "startup_floor: the page did not paint\n");
  return watchdog.fired ? 1 : 0;
}
