#pragma once

#include "core/folder_watcher.h"

namespace quillmoor {

// Watches folders with GIO file monitors. Changes arrive on the main context that was the
// thread's default when `watch` was called.
class GioFolderWatcher final : public FolderWatcher {
 public:
  Cancel watch(std::vector<std::string> folders, Changed changed) override;
};

}  // namespace quillmoor
