#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/glib_ptr.h"

namespace quillmoor {

// A file name as UTF-8 text. Names in another encoding are converted; bytes that are
// not text become U+FFFD, so a folder with a broken name can still be shown and chosen.
std::string filename_to_utf8(const char* filename);

// A native folder chooser shown without a nested main loop.
class FolderDialog {
 public:
  using Done = std::function<void(std::optional<std::string>)>;

  // Shows the chooser; `done` gets the chosen folder, or nothing when the user cancels.
  static std::shared_ptr<FolderDialog> show(GtkWindow* parent, const std::string& title, Done done);

  // Destroys the chooser; `done` is not called afterwards.
  void close();

  FolderDialog(const FolderDialog&) = delete;
  FolderDialog& operator=(const FolderDialog&) = delete;
  ~FolderDialog() { close(); }

 private:
  explicit FolderDialog(Done done) : m_done(std::move(done)) {}
  static void on_response(GtkNativeDialog* dialog, gint response, gpointer self);

  GObjectPtr<GtkFileChooserNative> m_dialog;
  SignalConnection m_response;
  Done m_done;
};

}  // namespace quillmoor
