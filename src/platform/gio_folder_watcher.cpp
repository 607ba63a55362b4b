/*
 * Reports the paths that change in a set of folders, with one directory monitor for each folder
 * that can be watched. The state is owned by the returned cancel function, while the signal
 * handler gets a bare pointer to it.
 */
#include "platform/gio_folder_watcher.h"

#include <gio/gio.h>

#include <memory>
#include <utility>

#include "platform/glib_ptr.h"
#include "platform/guarded_call.h"

namespace quillmoor {

namespace {

// Members are destroyed in reverse order, so the connections are cut before the monitors and the
// callback go.
struct Watch {
  FolderWatcher::Changed changed;
  std::vector<GObjectPtr<GFileMonitor>> monitors;
  std::vector<SignalConnection> connections;
};

void on_changed(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  switch (event) {
    // A write is already reported as a change, so the hint that follows it would repeat the path.
    case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
    case G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED:
    case G_FILE_MONITOR_EVENT_PRE_UNMOUNT:
    case G_FILE_MONITOR_EVENT_UNMOUNTED:
      return;
    default:
      break;
  }
  // A rename within the folder names both files: each may be the one someone looks at.
  for (GFile* changed : {file, other}) {
    if (!changed) continue;
    GCharPtr path(g_file_get_path(changed));
    // A file without a local path gives null here and is passed over.
    if (path) guarded_call("A folder watch", [&] { watch->changed(path.get()); });
  }
}

}  // namespace

Cancel GioFolderWatcher::watch(std::vector<std::string> folders, Changed changed) {
  auto watch = std::make_shared<Watch>();
  watch->changed = std::move(changed);
  for (const std::string& folder : folders) {
    auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(folder.c_str()));
    auto monitor = GObjectPtr<GFileMonitor>::adopt(
        g_file_monitor_directory(file.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr));
    // A folder that cannot be monitored is left out without an error; the others are still
    // watched.
    if (!monitor) continue;
    watch->connections.push_back(connect_signal(monitor.get(), "changed", on_changed, watch.get()));
    watch->monitors.push_back(std::move(monitor));
  }
  return [watch] {
    // No callback may reach the watch once it is cancelled.
    watch->connections.clear();
    for (auto& monitor : watch->monitors) g_file_monitor_cancel(monitor.get());
    watch->monitors.clear();
  };
}

}  // namespace quillmoor
