#pragma once

#include <string>

namespace quillmoor {

// Desktop notifications: how a long task tells the user that it ended while they were in
// another window.
class Notifier {
 public:
  virtual ~Notifier() = default;

  // Shows `text` as a desktop notification unless the program's window has the focus;
  // clicking the notification brings the window forward. Without a notification service
  // (no session bus) nothing is shown, and that is not an error.
  virtual void notify_unfocused(std::string text) = 0;
};

}  // namespace quillmoor
