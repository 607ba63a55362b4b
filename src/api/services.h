#pragma once

// What the views need from the outside world beyond the page, built once by start-up from
// the environment it read once, and handed in by tests as fakes.
//
// The record is declared here, where both the views and start-up can see every service it
// holds, and reaches the views through the root view's props and the shared state: the
// view runtime stays unaware of it, and no service lives in a global slot.

#include <functional>

#include "api/http_transport.h"
#include "api/llm_client.h"
#include "core/background.h"
#include "core/folder_watcher.h"
#include "core/notifier.h"
#include "state/environment.h"
#include "state/git/git.h"
#include "state/local_date.h"
#include "state/model.h"
#include "state/project/project_store.h"
#include "state/project/site_script.h"
#include "state/user/trust_store.h"
#include "state/user/user_folders.h"

namespace quillmoor {

struct Services {
  HttpTransport& transport;
  SiteScriptRunner& site_script;
  // The user's answers about running each project's own command.
  TrustStore& trust;
  FolderWatcher& folder_watcher;
  const Clock& clock;
  Notifier& notifier;
  ProjectStore& projects;
  // Where work that would hold up the window goes (a whole read of the lists).
  Background& background;
  Environment environment;
  // The program's folders among the user's, worked out once from `environment`.
  UserFolders folders;
  // The per-user configuration as start-up read it, before the window was built.
  AppConfig config;
  // Reading the git work tree a project lies in, and running the user's `git` there (with
  // the git environment). Without them every project is treated as outside git.
  GitReader* git = nullptr;
  SiteScriptRunner* git_runner = nullptr;
  // Called on the UI thread once the lists shown are whole (for start-up benchmarks).
  std::function<void()> on_whole_lists_shown = {};
};

// Where the configured provider's calls go, and with which key (`effective_api_key`).
LlmConnection llm_connection(const Services& services, const AppConfig& config);

}  // namespace quillmoor
