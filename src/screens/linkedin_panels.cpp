#include "screens/linkedin_panels.h"

namespace quillmoor {

// FIXME: Placeholders until the LinkedIn workspace lands.

Element LinkedInList(Scope&, Cell<AppConfig>, Cell<ProjectPosts>,
                     Cell<std::optional<LinkedInPost>>) {
  return div(".panel.panel-left");
}

Element LinkedInCenterPanel(Scope&, Cell<AppConfig>, Cell<ProjectPosts>) {
  return div(".panel.panel-center");
}

Element LinkedInPreviewPanel(Scope&, Cell<std::optional<LinkedInPost>>) {
  return div(".panel.panel-right");
}

}  // namespace quillmoor
