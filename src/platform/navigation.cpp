#include "platform/navigation.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/page_files.h"

namespace quillmoor {
namespace {

bool has_scheme(std::string_view uri, std::string_view scheme) {
  if (uri.size() <= scheme.size() || uri[scheme.size()] != ':') return false;
  return std::equal(scheme.begin(), scheme.end(), uri.begin(), [](char a, char b) {
    return a == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

NavigationDecision decide_navigation(std::string_view uri, NavigationCause cause) {
  const auto hash = uri.find('#');
  if (uri.substr(0, hash) == kPageUri) {
    const bool anchor_jump = hash != std::string_view::npos;
    return anchor_jump || cause == NavigationCause::AppLoad ? NavigationDecision::Load
                                                            : NavigationDecision::Ignore;
  }
  static constexpr std::array<std::string_view, 3> kExternal{"http", "https", "mailto"};
  const bool external = std::ranges::any_of(kExternal, [&](auto s) { return has_scheme(uri, s); });
  if (external && cause == NavigationCause::LinkClick) return NavigationDecision::OpenExternally;
  return NavigationDecision::Ignore;
}

}  // namespace quillmoor
