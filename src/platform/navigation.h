#pragma once

#include <string>
#include <string_view>

namespace quillmoor {

enum class NavigationDecision {
  Load,            // the app's own page as the app loads it, or a jump to an anchor in it
  OpenExternally,  // a clicked http(s) or mailto link: the desktop's handler opens it
  Ignore,          // everything else: the page stays as it is
};

// AppLoad: the program itself loads its page (at start, after the page's process died).
enum class NavigationCause { AppLoad, LinkClick, Other };

// What the web view does with a request to show `uri` in place of the app's page. The
// view never leaves the page: a relative link in a post resolves to another app:// file
// and must not replace the user interface, and a reload that the page's content asks for
// (a refresh tag, a link to the page itself) would loop while the post is shown.
NavigationDecision decide_navigation(std::string_view uri, NavigationCause cause);

// The link handed to the desktop for a clicked `uri` that opens externally. A mailto link
// keeps only its address, subject and body: other fields, such as one that attaches a
// file, would let a post make the mail program send the user's files.
std::string external_uri(std::string_view uri);

}  // namespace quillmoor
