/*
 * Gives each of the three panels as an empty div that carries its position class, reading none of
 * the cells passed in.
 */
#include "screens/blog_panels.h"

namespace quillmoor {

// FIXME: Placeholders until the blog workspace lands.

Element PostList(Scope&, Cell<AppConfig>, Cell<ProjectPosts>, Cell<std::optional<Post>>) {
  return div(".panel.panel-left");
}

Element CenterPanel(Scope&, Cell<AppConfig>, Cell<ProjectPosts>, Cell<std::optional<Post>>,
                    Cell<bool>) {
  return div(".panel.panel-center");
}

Element PreviewPanel(Scope&, Cell<std::optional<Post>>) {
  return div(".panel.panel-right");
}

}  // namespace quillmoor
