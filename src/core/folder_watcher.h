#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/task.h"

namespace quillmoor {

// Tells when other programs add, change, rename or remove files in some folders, so the
// lists can follow the disk.
class FolderWatcher {
 public:
  using Changed = std::function<void(const std::string& path)>;

  virtual ~FolderWatcher() = default;

  // Calls `changed` on the UI thread with the path of each file that changed directly in
  // one of `folders` (a folder that does not exist yet is watched for its creation), until
  // the returned Cancel is called; after that, `changed` is never called again.
  virtual Cancel watch(std::vector<std::string> folders, Changed changed) = 0;
};

}  // namespace quillmoor
