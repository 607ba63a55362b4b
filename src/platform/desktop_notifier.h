#pragma once

#include <memory>
#include <string>

#include "core/notifier.h"
#include "platform/gtk_host.h"

namespace quillmoor {

// Notifications through GIO (GNotification), sent in the name of the application id of the
// desktop entry. Every start of the program stays its own instance: the application object
// is registered without claiming the id on the bus. Without a session bus nothing is shown.
class DesktopNotifier final : public Notifier {
 public:
  // `host` must outlive the notifier.
  explicit DesktopNotifier(GtkHost& host);
  ~DesktopNotifier() override;
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  void notify_unfocused(std::string text) override;

 private:
  struct Native;
  std::unique_ptr<Native> m_native;
};

}  // namespace quillmoor
