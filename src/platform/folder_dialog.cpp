/*
 * Runs a native folder chooser whose object lives as long as its "response" signal stays
 * connected. `show` opens it, and `on_response` reads the choice, closes the chooser and then
 * reports the folder as UTF-8 text.
 */
#include "platform/folder_dialog.h"

#include <utility>

namespace quillmoor {

std::string filename_to_utf8(const char* filename) {
  GError* raw_error = nullptr;
  GCharPtr converted(g_filename_to_utf8(filename, -1, nullptr, nullptr, &raw_error));
  GErrorPtr error(raw_error);
  // The conversion returns null when the bytes do not fit GLib's file name encoding; the repair
  // below then works on the original bytes.
  if (converted) return converted.get();
  GCharPtr repaired(g_utf8_make_valid(filename, -1));
  return repaired.get();
}

std::shared_ptr<FolderDialog> FolderDialog::show(GtkWindow* parent, const std::string& title,
                                                 Done done) {
  std::shared_ptr<FolderDialog> self(new FolderDialog(std::move(done)));
  self->m_dialog = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
      title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr));
  // While the chooser is open the signal holds the dialog object alive; `close`
  // disconnects it and so ends that cycle.
  auto* keep_alive = new std::shared_ptr<FolderDialog>(self);
  self->m_response = SignalConnection(
      self->m_dialog.get(),
      g_signal_connect_data(
          self->m_dialog.get(), "response", G_CALLBACK(&FolderDialog::on_response), keep_alive,
          [](gpointer data, GClosure*) {
            delete static_cast<std::shared_ptr<FolderDialog>*>(data);
          },
          GConnectFlags{}));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(self->m_dialog.get()));
  return self;
}

void FolderDialog::on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // A copy, not a reference: `close` disconnects the signal, which deletes the pointer behind
  // `data`, and the object must outlive this function.
  const auto self = *static_cast<std::shared_ptr<FolderDialog>*>(data);
  std::optional<std::string> folder;
  if (response == GTK_RESPONSE_ACCEPT) {
    GCharPtr filename(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (filename) folder = filename_to_utf8(filename.get());
  }
  // `close` empties `m_done`, so the callback is taken out first. It runs last, when the chooser
  // is already gone.
  auto done = std::exchange(self->m_done, {});
  self->close();
  if (done) done(std::move(folder));
}

void FolderDialog::close() {
  m_done = {};
  m_response.disconnect();
  if (m_dialog) {
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(m_dialog.get()));
    m_dialog.reset();
  }
}

}  // namespace quillmoor
