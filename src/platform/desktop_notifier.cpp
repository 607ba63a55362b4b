/*
 * Shows a desktop notification while the window is not active and brings the window forward when
 * the notification is clicked. The constructor only prepares an application object and its "focus"
 * action. The first notification that gets past the window check registers that object, and later
 * ones reuse the result.
 */
#include "platform/desktop_notifier.h"

#include <gio/gio.h>
#include <spdlog/spdlog.h>

#include "platform/glib_ptr.h"

namespace quillmoor {

struct DesktopNotifier::Native {
  GtkHost* host = nullptr;
  GObjectPtr<GApplication> application;
  // Registration is tried once, on the first notification, so a start without a session
  // bus costs nothing.
  bool tried = false;
  bool usable = false;

  bool ready() {
    // A failed first try is final: `usable` stays false, so later notifications are dropped
    // without asking the bus again.
    if (tried) return usable;
    tried = true;
    GError* raw_error = nullptr;
    if (!g_application_register(application.get(), nullptr, &raw_error)) {
      spdlog::debug("Desktop notifications are off: {}",
                    raw_error ? raw_error->message : "registration failed");
      if (raw_error) g_error_free(raw_error);
      return false;
    }
    // Without a bus connection GIO would have nowhere to send the notification.
    usable = g_application_get_dbus_connection(application.get()) != nullptr;
    if (!usable) spdlog::debug("Desktop notifications are off: no session bus");
    return usable;
  }

  static void on_focus(GSimpleAction*, GVariant*, gpointer data) {
    static_cast<Native*>(data)->host->present_window();
  }
};

DesktopNotifier::DesktopNotifier(GtkHost& host) : m_native(std::make_unique<Native>()) {
  m_native->host = &host;
  m_native->application = GObjectPtr<GApplication>::adopt(
      g_application_new(QUILLMOOR_APP_ID, G_APPLICATION_NON_UNIQUE));
  const auto focus = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("focus", nullptr));
  g_signal_connect(focus.get(), "activate", G_CALLBACK(&Native::on_focus), m_native.get());
  // The action map takes its own reference, so `focus` may release its one when the constructor
  // ends.
  g_action_map_add_action(G_ACTION_MAP(m_native->application.get()), G_ACTION(focus.get()));
}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::notify_unfocused(std::string text) {
  if (m_native->host->window_active() || !m_native->ready()) return;
  const auto notification = GObjectPtr<GNotification>::adopt(g_notification_new(text.c_str()));
  // The "app." prefix selects the application's own actions, so the rest must match the name given
  // to the action in the constructor.
  g_notification_set_default_action(notification.get(), "app.focus");
  g_application_send_notification(m_native->application.get(), nullptr, notification.get());
}

}  // namespace quillmoor
