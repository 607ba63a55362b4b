#pragma once

// Asking the user before a project's own command first runs, and the Project settings'
// row that shows and forgets the answer.

#include <memory>

#include "screens/app_state.h"
#include "screens/site_data.h"
#include "ui/view.h"

namespace quillmoor {

// What a publish says when the user chose not to run the project's command.
inline constexpr const char* kNotTrustedNotice = "Site command not run: not trusted.";

// The question for `question`: the project folder and the exact command line, "Run" and
// "Don't run" (Escape too), answered through `queue`. The focus starts on "Don't run" and
// Tab stays inside; a click beside the dialog answers nothing.
Element TrustDialog(Scope& cx, SiteRequest question, std::shared_ptr<SiteDataQueue> queue);

// The command the open project runs after publishing ("None" without one), whether the user
// trusts it, and "Forget", after which the next publish asks again.
Element CommandTrustField(Scope& cx, AppState state);

}  // namespace quillmoor
