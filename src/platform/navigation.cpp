/*
 * Decides what becomes of an address the page wants to go to, and trims links that are handed
 * outside. decide_navigation first compares the part before any fragment with the page's own
 * address, and only then looks at scheme and cause. external_uri does not repeat that decision: it
 * passes other schemes through unchanged and rebuilds mailto links field by field.
 */
#include "platform/navigation.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/page_files.h"

namespace quillmoor {
namespace {

bool has_scheme(std::string_view uri, std::string_view scheme) {
  // The length check keeps the index in range, and the colon test stops "http" from matching an
  // https link, which has an s there.
  if (uri.size() <= scheme.size() || uri[scheme.size()] != ':') return false;
  return std::equal(scheme.begin(), scheme.end(), uri.begin(), [](char a, char b) {
    return a == std::tolower(static_cast<unsigned char>(b));
  });
}

bool is_mail_field(std::string_view field, std::string_view name) {
  const std::string_view key = field.substr(0, field.find('='));
  return key.size() == name.size() &&
         std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

}  // namespace

std::string external_uri(std::string_view uri) {
  if (!has_scheme(uri, "mailto")) return std::string(uri);
  // Cutting the fragment first keeps a question mark inside it from being taken for the start of
  // the fields.
  uri = uri.substr(0, uri.find('#'));
  const size_t question = uri.find('?');
  std::string out(uri.substr(0, question));
  if (question == std::string_view::npos) return out;
  std::string_view query = uri.substr(question + 1);
  // For "cc=x&Subject=Hi&body=Yo" the cc field is dropped, so Subject follows the question mark
  // and body an ampersand.
  char separator = '?';
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view field = query.substr(0, amp);
    if (is_mail_field(field, "subject") || is_mail_field(field, "body")) {
      out += separator;
      out += field;
      separator = '&';
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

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
