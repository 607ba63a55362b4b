#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/folder_watcher.h"

namespace quillmoor::test {

// A folder watcher that reports what a test says changed, so headless tests need no main
// loop: `touch(path)` tells every watch of the path's folder.
class FakeFolderWatcher final : public FolderWatcher {
 public:
  Cancel watch(std::vector<std::string> folders, Changed changed) override {
    auto watch = std::make_shared<Watch>(Watch{std::move(folders), std::move(changed)});
    m_watches.push_back(watch);
    return [this, weak = std::weak_ptr<Watch>(watch)] {
      std::erase_if(m_watches, [&](const auto& w) { return w == weak.lock(); });
    };
  }

  // Reports a change of the file `path` to the watches of its folder.
  void touch(const std::string& path) {
    const std::string folder = path.substr(0, path.rfind('/'));
    for (const auto& watch : std::vector(m_watches))
      if (std::ranges::find(watch->folders, folder) != watch->folders.end()) watch->changed(path);
  }

  // The folders watched now, in watch order.
  std::vector<std::string> folders() const {
    std::vector<std::string> all;
    for (const auto& watch : m_watches)
      all.insert(all.end(), watch->folders.begin(), watch->folders.end());
    return all;
  }

 private:
  struct Watch {
    std::vector<std::string> folders;
    Changed changed;
  };
  std::vector<std::shared_ptr<Watch>> m_watches;
};

}  // namespace quillmoor::test
