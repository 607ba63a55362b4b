/*
 * Runs the desktop window that shows the app's page in a WebKitGTK view, and carries traffic
 * between the two: JSON-free strings go out as function arguments, and text messages come back
 * through a script message handler. One main loop drives everything, and the callbacks share the
 * state in Native, above all whether the page is ready and whether the window is open. Loading the
 * page clears readiness; until the page reports ready, scripts wait in a queue while updates are
 * dropped. The page's files and the project's images are answered through a custom URI scheme.
 * Closing may first put a question to the user, and the window's destruction is what ends the main
 * loop.
 */
#include "platform/gtk_host.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/crash_limit.h"
#include "platform/folder_dialog.h"
#include "platform/glib_ptr.h"
#include "platform/guarded_call.h"
#include "platform/main_loop_queue.h"
#include "platform/navigation.h"
#include "state/site/local_images.h"
#include "state/text/text.h"

namespace quillmoor {
namespace {

constexpr const char* kWindowTitle = "Quillmoor";
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;
// The minimum is set as the size request of the view, and the window cannot shrink below what its
// child asks for.
constexpr int kMinimumWidth = 900;
constexpr int kMinimumHeight = 600;
// The name the page posts to (window.webkit.messageHandlers.quillmoor) and the name a
// WebDriver client must ask for as its browserName.
constexpr const char* kBridgeName = "quillmoor";
constexpr const char* kApplicationName = "quillmoor";
// The answers of the close question besides Cancel.
constexpr gint kSaveAllResponse = 1;
// GTK's predefined responses are negative numbers, so positive values here cannot collide with
// GTK_RESPONSE_CANCEL or with the response a closed dialog sends.
constexpr gint kDiscardResponse = 2;

// A script evaluation that someone waits for. Cancelling forgets the waiter first, so
// a result that is already on its way is dropped.
struct ScriptCall {
  explicit ScriptCall(std::function<void(std::optional<bool>)> on_result)
      : done(std::move(on_result)),
        cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}

  void cancel() {
    done = {};
    g_cancellable_cancel(cancellable.get());
  }

  // Empty once the call is cancelled or answered. eval_bool tests this before it starts a script
  // that had to wait for the page.
  std::function<void(std::optional<bool>)> done;
  GObjectPtr<GCancellable> cancellable;
};

// The value of a finished script, or the error it ended with.
struct ScriptOutcome {
  GObjectPtr<JSCValue> value;
  GErrorPtr error;
};

using ScriptFinish = JSCValue* (*)(WebKitWebView*, GAsyncResult*, GError**);

// The finish functions of both WebKit script calls have this signature and hand over their result
// and error, so one wrapper can take ownership for both.
ScriptOutcome finish_script(ScriptFinish finish, GObject* view, GAsyncResult* result) {
  GError* raw_error = nullptr;
  auto value = GObjectPtr<JSCValue>::adopt(finish(WEBKIT_WEB_VIEW(view), result, &raw_error));
  // The finish call above stands in its own statement because it fills raw_error, which may be
  // wrapped only afterwards.
  return {std::move(value), GErrorPtr(raw_error)};
}

// Ends a script started by eval_bool. The callback also runs for a cancelled call, so taking
// ownership of `data` here frees it on that path too.
void on_eval_finished(GObject* view, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<std::shared_ptr<ScriptCall>> call(
      static_cast<std::shared_ptr<ScriptCall>*>(data));
  const auto outcome =
      finish_script(webkit_web_view_call_async_javascript_function_finish, view, result);
  // Taking the function out makes the answer one-shot, and lets the handler cancel this same call
  // without destroying the function that is running.
  auto done = std::exchange((*call)->done, {});
  if (!done) return;
  std::optional<bool> answer;
  // A result that is not a boolean, like a failed script, leaves the answer empty: a script
  // returning 1 gives no value rather than true.
  if (outcome.value && jsc_value_is_boolean(outcome.value.get()))
    answer = jsc_value_to_boolean(outcome.value.get());
  if (outcome.error) spdlog::debug("A page script failed: {}", log_text(outcome.error->message));
  guarded_call("A script result handler", [&] { done(answer); });
}

void on_apply_finished(GObject* view, GAsyncResult* result, gpointer) {
  const auto outcome =
      finish_script(webkit_web_view_call_async_javascript_function_finish, view, result);
  if (outcome.error)
    spdlog::warn("The page could not apply an update: {}", log_text(outcome.error->message));
}

void on_script_finished(GObject* view, GAsyncResult* result, gpointer) {
  const auto outcome = finish_script(webkit_web_view_evaluate_javascript_finish, view, result);
  if (outcome.error) spdlog::debug("A page script failed: {}", log_text(outcome.error->message));
}

// Text that is not valid UTF-8 (a damaged post file) goes out with replacement characters.
std::string valid_utf8(std::string text) {
  // With an explicit length, GLib counts an embedded zero byte as invalid too. The repair replaces
  // it, so returning the result as a C string does not cut the text short there.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  const GCharPtr repaired(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return repaired.get();
}

// The batch travels as a function argument, so no script text is ever built from data.
GVariantPtr batch_argument(const std::string& batch) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  // The key must equal the parameter name used in the script of send_to_page, where WebKit binds
  // it as the variable `batch`.
  g_variant_builder_add(&builder, "{sv}", "batch", g_variant_new_string(valid_utf8(batch).c_str()));
  // The builder returns a floating variant. Sinking it gives GVariantPtr a real reference to
  // release.
  return GVariantPtr(g_variant_ref_sink(g_variant_builder_end(&builder)));
}

// Called when the last reference to the GBytes made in on_page_request goes, which is when a
// stream no longer needs the file's bytes.
void free_page_files(gpointer data) {
  delete static_cast<std::shared_ptr<const PageFiles>*>(data);
}

// What the app's scheme serves: the page's files, and the images of the project folder.
struct PageServer {
  std::shared_ptr<const PageFiles> files;
  // Written by the host when the project folder changes; empty while there is none.
  std::shared_ptr<std::string> served_folder;
};

// An image may be shown in the page but never runs anything, even opened on its own.
constexpr const char* kImagePolicy = "default-src 'none'; style-src 'unsafe-inline'; sandbox";

// Answers `request` with `stream` (`size` bytes, or -1 when unknown).
void respond(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size,
             const char* content_type, const char* policy, bool found) {
  const auto response =
      GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream, size));
  // Without an explicit status WebKit reports 200, so only the not-found case sets one.
  if (!found) webkit_uri_scheme_response_set_status(response.get(), 404, "Not Found");
  webkit_uri_scheme_response_set_content_type(response.get(), content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", policy);
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes `headers`
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Answers with an empty body and a 404 instead of failing the request, so that even this answer
// carries the security policy.
void respond_not_found(WebKitURISchemeRequest* request, const char* policy) {
  const auto empty = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new());
  respond(request, empty.get(), 0, "text/plain; charset=utf-8", policy, false);
}

// An image file being opened for a request.
struct ImageRead {
  GObjectPtr<WebKitURISchemeRequest> request;
  ServedImage image;
};

// Completes the open begun in serve_local_image and takes back the ImageRead, whose reference kept
// the request alive in between.
void on_image_opened(GObject* file, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<ImageRead> read(static_cast<ImageRead*>(data));
  GError* raw_error = nullptr;
  const auto stream =
      GObjectPtr<GFileInputStream>::adopt(g_file_read_finish(G_FILE(file), result, &raw_error));
  const GErrorPtr error(raw_error);
  if (!stream) {
    spdlog::debug("An image could not be opened: {}", log_text(error ? error->message : ""));
    respond_not_found(read->request.get(), kImagePolicy);
    return;
  }
  // The page reads the stream as it needs it: a large image never blocks the window.
  const std::string type(read->image.content_type);
  respond(read->request.get(), G_INPUT_STREAM(stream.get()), static_cast<gint64>(read->image.size),
          type.c_str(), kImagePolicy, true);
}

// Serves the project's image `relative`, when it is an image file inside the served folder.
void serve_local_image(WebKitURISchemeRequest* request, const std::string& folder,
                       const std::string& relative) {
  // An empty result means that nothing may be served for this path, and the page gets the same 404
  // as for a file that fails to open.
  auto image = servable_image(folder, relative);
  if (!image) {
    respond_not_found(request, kImagePolicy);
    return;
  }
  const auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(image->path.c_str()));
  // This returns before the file is open, so the request needs a reference of its own. The GFile
  // was built from the image's path first, because the image is moved away here.
  g_file_read_async(
      file.get(), G_PRIORITY_DEFAULT, nullptr, on_image_opened,
      new ImageRead{GObjectPtr<WebKitURISchemeRequest>::retain(request), std::move(*image)});
}

void free_page_server(gpointer data) {
  delete static_cast<PageServer*>(data);
}

// Serves app://main/... : the page's files from memory, with the page's security policy on
// every answer, and the project's images from disk.
void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& server = *static_cast<PageServer*>(data);
  // A path recognised as an image request goes to disk. The folder is read at the time of the
  // request, so a change of project applies from the next image on.
  if (const auto image = local_image_request(webkit_uri_scheme_request_get_path(request))) {
    serve_local_image(request, *server.served_folder, *image);
    return;
  }
  const std::string policy(kContentSecurityPolicy);
  const std::string* content =
      find_page_file(*server.files, webkit_uri_scheme_request_get_uri(request));
  if (!content) {
    respond_not_found(request, policy.c_str());
    return;
  }
  // The bytes point straight into the stored file without a copy. The extra shared_ptr keeps the
  // whole set of files alive until the stream is finished with them, even if the PageServer is
  // freed first.
  GBytes* raw_bytes =
      g_bytes_new_with_free_func(content->data(), content->size(), free_page_files,
                                 new std::shared_ptr<const PageFiles>(server.files));
  const auto size = static_cast<gint64>(g_bytes_get_size(raw_bytes));
  const auto stream =
      GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(raw_bytes));
  // The stream holds its own reference to the bytes, so the local one can go.
  g_bytes_unref(raw_bytes);
  const std::string type(content_type_for(webkit_uri_scheme_request_get_path(request)));
  respond(request, stream.get(), size, type.c_str(), policy.c_str(), true);
}

// Takes ownership of the address that open_with_desktop duplicated; the copy was needed because
// the launch outlives the caller's string.
void on_external_launched(GObject*, GAsyncResult* result, gpointer data) {
  const GCharPtr uri(static_cast<gchar*>(data));
  GError* raw_error = nullptr;
  g_app_info_launch_default_for_uri_finish(result, &raw_error);
  const GErrorPtr error(raw_error);
  if (error) spdlog::warn("Could not open {}: {}", log_text(uri.get()), log_text(error->message));
}

void open_with_desktop(const std::string& uri) {
  g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, on_external_launched,
                                          g_strdup(uri.c_str()));
}

}  // namespace

// The signal handlers receive a pointer to this struct, so it must stay at one address while they
// are connected. Members are destroyed in reverse order, which disconnects the signals before the
// widgets, the content manager and the context are released.
struct GtkHost::Native {
  GtkHost* host = nullptr;
  std::function<void(const std::string&)> open_external;
  std::shared_ptr<MainLoopQueue> queue = MainLoopQueue::create();
  GMainLoopPtr loop{g_main_loop_new(nullptr, FALSE)};
  GObjectPtr<WebKitWebContext> context;
  // PageServer shares this very string. Changing its contents reaches the scheme handler, while
  // replacing the pointer would not.
  std::shared_ptr<std::string> served_folder = std::make_shared<std::string>();
  GObjectPtr<WebKitUserContentManager> content_manager;
  GObjectPtr<WebKitWebView> view;
  GObjectPtr<GtkWidget> window;
  GObjectPtr<WebKitAutomationSession> automation_session;
  std::vector<SignalConnection> signals;
  // Apart from `signals` because the automation session appears only after create has connected
  // the others.
  SignalConnection session_signal;
  GObjectPtr<GtkWidget> close_dialog;
  SignalConnection close_dialog_signal;
  // The test for a usable window. `window` itself stays non-null after GTK destroys the widget,
  // since a reference is still held here.
  bool window_open = false;
  // Scripts wait here until the page reports "ready": evaluated earlier, they would run
  // in the blank document that precedes the page and be lost.
  bool page_ready = false;
  // Actions run in the order they were added, once the page reports ready.
  std::vector<std::function<void()>> waiting_for_page;
  // Weak, so that this list does not keep a finished dialog alive. The destructor closes those
  // still there.
  std::vector<std::weak_ptr<FolderDialog>> dialogs;
  // Set while the program itself loads its page: the only load of the page allowed.
  bool loading_page = false;
  CrashLimit crash_limit;
  Waiters page_failure_waiters;

  // The flags are set before the load starts: on_decide_policy needs loading_page to let the
  // request through, and scripts must wait for the new page.
  void load_page() {
    page_ready = false;
    loading_page = true;
    webkit_web_view_load_uri(view.get(), std::string(kPageUri).c_str());
  }

  // Runs the action at once when the page is ready, otherwise queues it. An action may therefore
  // run before this returns or much later, and must own what it uses.
  void when_page_ready(std::function<void()> action) {
    if (page_ready)
      action();
    else
      waiting_for_page.push_back(std::move(action));
  }

  // Readiness is set first so that an action which asks for another script runs it directly. The
  // queue is moved out before the loop because an action could otherwise change the vector while
  // it is being walked.
  void page_became_ready() {
    page_ready = true;
    auto waiting = std::exchange(waiting_for_page, {});
    for (auto& action : waiting) action();
  }

  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer data) {
    auto& self = *static_cast<Native*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) {
      spdlog::debug("Ignoring a page message that is not text");
      return;
    }
    const GCharPtr text(jsc_value_to_string(value));
    const std::string_view message(text.get());
    // The page is marked ready before the host's handler hears of it, so an update the handler
    // sends in reply is not dropped by send_to_page.
    if (is_ready_message(message)) self.page_became_ready();
    if (self.host->on_page_message)
      guarded_call("A page message handler", [&] { self.host->on_page_message(message); });
  }

  // Returning TRUE tells WebKit that the decision was made here; FALSE leaves responses to its
  // default. Requests for a new window are refused outright, so links opening one load nothing.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    auto& self = *static_cast<Native*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri =
        webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    auto cause =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED
            ? NavigationCause::LinkClick
            : NavigationCause::Other;
    // The address is compared first, so a navigation elsewhere does not use up the permission.
    // After load_page the first request for the page counts as AppLoad and clears the flag; a
    // second request for the same address stays LinkClick or Other.
    if (uri == kPageUri && std::exchange(self.loading_page, false))
      cause = NavigationCause::AppLoad;
    switch (decide_navigation(uri, cause)) {
      case NavigationDecision::Load:
        webkit_policy_decision_use(decision);
        break;
      case NavigationDecision::OpenExternally:
        webkit_policy_decision_ignore(decision);
        guarded_call("Opening a link", [&] { self.open_external(external_uri(uri)); });
        break;
      case NavigationDecision::Ignore:
        spdlog::debug("Ignoring a navigation to {}", log_text(uri));
        webkit_policy_decision_ignore(decision);
        break;
    }
    return TRUE;
  }

  // Covers loads of any origin: from the start of a load until the next ready message, scripts
  // wait and updates are dropped.
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_STARTED) static_cast<Native*>(data)->page_ready = false;
  }

  // Recovers from the loss of the page's process. Reload goes straight to load_page,
  // ClearAndReload first completes the waiters of when_page_fails so they can act before the new
  // load, and Stop leaves the page unready with its queued scripts still waiting.
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer data) {
    auto& self = *static_cast<Native*>(data);
    self.page_ready = false;
    spdlog::warn("The page's process ended (reason {})", static_cast<int>(reason));
    switch (self.crash_limit.on_crash()) {
      case CrashLimit::Action::Reload:
        break;
      case CrashLimit::Action::ClearAndReload:
        spdlog::warn("It ended again and again: loading the page without the selected post");
        guarded_call("A page failure handler", [&] { self.page_failure_waiters.complete_all(); });
        break;
      case CrashLimit::Action::Stop:
        spdlog::error("It ended even without the selected post: the page is not loaded again");
        return;
    }
    self.load_page();
  }

  // Handles a close requested from the page side. gtk_widget_destroy emits no delete-event, so
  // this path does not go through the close question.
  static void on_view_close(WebKitWebView*, gpointer data) {
    auto& self = *static_cast<Native*>(data);
    if (self.window_open) gtk_widget_destroy(self.window.get());
  }

  // Closing the window with work in progress asks first; the window stays until the
  // question is answered.
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto& self = *static_cast<Native*>(data);
    // A second close request while the question is open keeps the window and does not stack
    // another dialog.
    if (self.close_dialog) return TRUE;
    std::vector<std::string> reasons;
    if (self.host->close_reasons)
      guarded_call("Asking whether to close", [&] { reasons = self.host->close_reasons(); });
    // FALSE lets GTK go on and destroy the window. This is also the outcome when no close_reasons
    // handler is set, as the list then stays empty.
    if (reasons.empty()) return FALSE;
    self.ask_before_closing(reasons);
    return TRUE;
  }

  // Shows the question and returns without waiting. The main loop keeps running, and the answer
  // arrives in on_close_response.
  void ask_before_closing(const std::vector<std::string>& reasons) {
    GtkWidget* dialog =
        gtk_message_dialog_new(GTK_WINDOW(window.get()), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                               GTK_BUTTONS_NONE, "%s", "Close Quillmoor?");
    std::string details;
    // Puts one reason on a line: "a" and "b" become "a", a line break and "b", with none at the
    // start or end.
    for (const auto& reason : reasons) details += (details.empty() ? "" : "\n") + reason;
    // The text goes through "%s" so that a percent sign in a reason is not read as a format
    // directive.
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", details.c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Cancel", GTK_RESPONSE_CANCEL, "Discard",
                           kDiscardResponse, "Save all", kSaveAllResponse, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), kSaveAllResponse);
    // A reference of its own keeps the pointer valid after the dialog is destroyed, and a non-null
    // pointer marks the question as open.
    close_dialog = GObjectPtr<GtkWidget>::retain(dialog);
    close_dialog_signal = connect_signal(dialog, "response", &Native::on_close_response, this);
    gtk_widget_show(dialog);
  }

  // Any response other than the two custom ones counts as Cancel, including the one GTK sends when
  // the dialog is dismissed with Escape or its close button.
  static void on_close_response(GtkDialog* dialog, gint response, gpointer data) {
    auto& self = *static_cast<Native*>(data);
    const CloseChoice choice = response == kSaveAllResponse   ? CloseChoice::SaveAll
                               : response == kDiscardResponse ? CloseChoice::Discard
                                                              : CloseChoice::Cancel;
    // The dialog is fully gone before the answer is passed on, so a handler that closes or quits
    // finds no open question, and a later close request can ask anew. The reference is dropped
    // last, keeping the widget valid while it is destroyed.
    self.close_dialog_signal.disconnect();
    gtk_widget_destroy(GTK_WIDGET(dialog));
    self.close_dialog.reset();
    bool may_close = true;
    if (self.host->on_close_answer)
      guarded_call("Closing the window", [&] { may_close = self.host->on_close_answer(choice); });
    // The handler hears of Cancel too, but the window then stays whatever it returns. A false
    // result also keeps the window. window_open is tested after the call because the handler may
    // itself have closed it.
    if (choice != CloseChoice::Cancel && may_close && self.window_open)
      gtk_widget_destroy(self.window.get());
  }

  // Removes the question without an answer. The handler is disconnected first, so nothing during
  // the destruction can be taken for a response. Does nothing when no question is open.
  void dismiss_close_dialog() {
    close_dialog_signal.disconnect();
    if (close_dialog) gtk_widget_destroy(close_dialog.get());
    close_dialog.reset();
  }

  // The various ways of closing meet here. Clearing window_open stops later calls from touching
  // the destroyed widget, and quitting the loop lets run return.
  static void on_window_destroy(GtkWidget*, gpointer data) {
    auto& self = *static_cast<Native*>(data);
    self.window_open = false;
    self.page_ready = false;
    if (g_main_loop_is_running(self.loop.get())) g_main_loop_quit(self.loop.get());
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer data) {
    auto& self = *static_cast<Native*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, kApplicationName);
    webkit_application_info_set_version(info, QUILLMOOR_VERSION_MAJOR, QUILLMOOR_VERSION_MINOR,
                                        QUILLMOOR_VERSION_PATCH);
    webkit_automation_session_set_application_info(session, info);
    // The session keeps its own reference to the info, so the one from its creation is released.
    webkit_application_info_unref(info);
    self.automation_session = GObjectPtr<WebKitAutomationSession>::retain(session);
    self.session_signal =
        connect_signal(session, "create-web-view", &Native::on_create_web_view, &self);
  }

  // Hands the automation client the view already in the window instead of a new one, so it drives
  // the running app.
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Native*>(data)->view.get();
  }
};

GtkHost::GtkHost() : m_native(std::make_unique<Native>()) {
  m_native->host = this;
}

Result<std::unique_ptr<GtkHost>> GtkHost::create(const HostOptions& options) {
  // A program name that is already set is kept.
  if (!g_get_prgname()) g_set_prgname(kApplicationName);
  g_set_application_name(kWindowTitle);
  // gtk_init_check reports a missing display, where gtk_init would end the process.
  if (!gtk_init_check(nullptr, nullptr))
    return fail("The window could not be opened.", "GTK found no display to connect to");
  // The window's WM_CLASS names the desktop entry (its StartupWMClass), so the dock shows
  // the window under the entry's name and icon. GTK sets its own class while it starts.
  gdk_set_program_class(QUILLMOOR_APP_ID);

  std::unique_ptr<GtkHost> host(new GtkHost());
  Native& n = *host->m_native;
  n.open_external = options.open_external ? options.open_external : open_with_desktop;

  n.context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
  webkit_web_context_set_cache_model(n.context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Page files given in the options replace the embedded ones as a whole; the two sets are not
  // merged.
  auto files = std::make_shared<const PageFiles>(
      options.page_files.empty() ? to_page_files(embedded_page_files()) : options.page_files);
  // The context takes ownership of the PageServer and frees it through free_page_server. The
  // served folder is shared with Native.
  webkit_web_context_register_uri_scheme(
      n.context.get(), std::string(kPageScheme).c_str(), on_page_request,
      new PageServer{std::move(files), n.served_folder}, free_page_server);
  if (options.automation) {
    webkit_web_context_set_automation_allowed(n.context.get(), TRUE);
    n.signals.push_back(
        connect_signal(n.context.get(), "automation-started", &Native::on_automation_started, &n));
  }

  n.content_manager =
      GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // The part after "::" must match kBridgeName. The signal is connected before the name is
  // registered, so no early message is missed.
  n.signals.push_back(connect_signal(n.content_manager.get(), "script-message-received::quillmoor",
                                     &Native::on_script_message, &n));
  webkit_user_content_manager_register_script_message_handler(n.content_manager.get(), kBridgeName);

  const auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());

  // Context, content manager and automation flag can be set only while the view is constructed,
  // hence g_object_new with properties instead of setters afterwards.
  n.view = GObjectPtr<WebKitWebView>::retain(WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", n.context.get(), "user-content-manager",
                   n.content_manager.get(), "settings", settings.get(),
                   "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr)));
  gtk_widget_set_size_request(GTK_WIDGET(n.view.get()), kMinimumWidth, kMinimumHeight);
  n.signals.push_back(connect_signal(n.view.get(), "decide-policy", &Native::on_decide_policy, &n));
  n.signals.push_back(connect_signal(n.view.get(), "load-changed", &Native::on_load_changed, &n));
  n.signals.push_back(connect_signal(n.view.get(), "web-process-terminated",
                                     &Native::on_web_process_terminated, &n));
  n.signals.push_back(connect_signal(n.view.get(), "close", &Native::on_view_close, &n));

  n.window = GObjectPtr<GtkWidget>::retain(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(GTK_WINDOW(n.window.get()), kWindowTitle);
  gtk_window_set_icon_name(GTK_WINDOW(n.window.get()), QUILLMOOR_APP_ID);
  gtk_window_set_default_size(GTK_WINDOW(n.window.get()), kWindowWidth, kWindowHeight);
  gtk_container_add(GTK_CONTAINER(n.window.get()), GTK_WIDGET(n.view.get()));
  n.signals.push_back(connect_signal(n.window.get(), "destroy", &Native::on_window_destroy, &n));
  n.signals.push_back(connect_signal(n.window.get(), "delete-event", &Native::on_delete_event, &n));
  n.window_open = true;

  // Loading comes after the signals are connected, because on_decide_policy has to see this first
  // load to recognise it as the app's own.
  n.load_page();
  gtk_widget_show_all(n.window.get());
  gtk_widget_grab_focus(GTK_WIDGET(n.view.get()));
  return host;
}

// Callbacks are cut off before anything is torn down. With the signals gone, destroying the window
// no longer reaches on_window_destroy, so window_open still tells truly whether there is a window
// to destroy at the end.
GtkHost::~GtkHost() {
  Native& n = *m_native;
  n.queue->close();
  n.signals.clear();
  n.session_signal.disconnect();
  n.dismiss_close_dialog();
  for (const auto& weak : n.dialogs) {
    if (auto dialog = weak.lock()) dialog->close();
  }
  // Waiting scripts are dropped without running, and an eval_bool among them never calls its
  // `done`. Their closures also hold references to the view, which are released here.
  n.waiting_for_page.clear();
  webkit_user_content_manager_unregister_script_message_handler(n.content_manager.get(),
                                                                kBridgeName);
  if (n.window_open) gtk_widget_destroy(n.window.get());
}

void GtkHost::post(std::function<void()> work) {
  m_native->queue->post(std::move(work));
}

namespace {

// A pending timer: its GLib source while it waits, the function it calls once.
struct TimerState {
  // Zero means that no GLib source is pending.
  guint source = 0;
  std::function<void()> fire;
};

}  // namespace

// GLib's source owns the state through a heap-allocated shared_ptr, while the returned Cancel
// holds a weak one. The state thus goes away with the source, and a late or repeated cancel does
// nothing.
Cancel GtkHost::start_timer(std::chrono::milliseconds delay, std::function<void()> fire) {
  auto state = std::make_shared<TimerState>();
  state->fire = std::move(fire);
  // A negative delay becomes zero, so -5 ms fires on the next turn of the loop instead of wrapping
  // to a huge unsigned interval.
  const auto interval = static_cast<guint>(std::max<std::int64_t>(0, delay.count()));
  state->source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, interval,
      [](gpointer data) -> gboolean {
        auto& timer = **static_cast<std::shared_ptr<TimerState>*>(data);
        // Cleared before the call, so a cancel from inside the timer's own function does not
        // remove the source being dispatched. Moving the function out keeps it alive while it
        // runs, even if that cancel empties the state.
        timer.source = 0;
        if (auto fire = std::exchange(timer.fire, {})) guarded_call("A timer", [&] { fire(); });
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<TimerState>(state),
      [](gpointer data) { delete static_cast<std::shared_ptr<TimerState>*>(data); });
  return [weak = std::weak_ptr<TimerState>(state)] {
    auto timer = weak.lock();
    if (!timer) return;
    timer->fire = {};
    // Removing the source runs its destroy function, which deletes GLib's shared_ptr. The locked
    // `timer` keeps the state alive until this is over.
    if (timer->source != 0) g_source_remove(std::exchange(timer->source, 0));
  };
}

void GtkHost::send_to_page(std::string batch) {
  // A page that is not ready is blank or being replaced; the runtime sends the whole
  // tree again when it reports ready, so an earlier batch has nothing to apply to.
  if (!m_native->page_ready) {
    spdlog::debug("Dropping an update sent before the page was ready");
    return;
  }
  const auto arguments = batch_argument(batch);
  constexpr std::string_view kApply = "window.quillmoor.apply(batch);";
  // Nobody waits for the result; on_apply_finished only logs a failure.
  webkit_web_view_call_async_javascript_function(
      m_native->view.get(), kApply.data(), static_cast<gssize>(kApply.size()), arguments.get(),
      nullptr, nullptr, nullptr, on_apply_finished, nullptr);
}

void GtkHost::copy_text(std::string text) {
  // The window's own clipboard: a copy does not depend on the page being loaded, and
  // the text is never handed to a script.
  const std::string valid = valid_utf8(std::move(text));
  // The length is given in bytes, and GTK makes its own copy, so the local string may go when this
  // returns.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), valid.data(),
                         static_cast<gint>(valid.size()));
}

// The answer is empty when the script fails. As with any eval_bool call, it comes only after the
// page is ready.
Cancel GtkHost::prefers_light_scheme(std::function<void(std::optional<bool>)> done) {
  return eval_bool("return window.matchMedia('(prefers-color-scheme: light)').matches;",
                   std::move(done));
}

// The closure owns the script and a reference to the view, since it may have to wait. There is no
// cancel, and a failure is only logged.
void GtkHost::run_script(std::string script) {
  m_native->when_page_ready([view = m_native->view, script = std::move(script)] {
    webkit_web_view_evaluate_javascript(view.get(), script.data(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, on_script_finished, nullptr);
  });
}

// The text is the body of an async function, so it must `return` its value. The waiting closure,
// the running evaluation and the returned Cancel share one ScriptCall, so cancelling works at each
// stage.
Cancel GtkHost::eval_bool(std::string function_body,
                          std::function<void(std::optional<bool>)> done) {
  auto call = std::make_shared<ScriptCall>(std::move(done));
  m_native->when_page_ready([view = m_native->view, body = std::move(function_body), call] {
    // Cancelled while waiting for the page: the script is not started at all.
    if (!call->done) return;
    webkit_web_view_call_async_javascript_function(
        view.get(), body.data(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr,
        call->cancellable.get(), on_eval_finished, new std::shared_ptr<ScriptCall>(call));
  });
  return [call] { call->cancel(); };
}

// The waiters are completed when repeated crashes lead to ClearAndReload, not at every crash.
Cancel GtkHost::when_page_fails(std::function<void()> done) {
  return m_native->page_failure_waiters.add(std::move(done));
}

// Takes effect with the next image request. An image already being opened keeps the path it was
// resolved to.
void GtkHost::set_served_folder(std::string folder) {
  *m_native->served_folder = std::move(folder);
}

Cancel GtkHost::pick_folder(std::string title,
                            std::function<void(std::optional<std::string>)> done) {
  auto& dialogs = m_native->dialogs;
  // Entries of finished dialogs are dropped here, so the list does not grow with each use.
  std::erase_if(dialogs, [](const auto& weak) { return weak.expired(); });
  // A destroyed window cannot serve as parent, so the dialog then opens without one.
  GtkWindow* parent = m_native->window_open ? GTK_WINDOW(m_native->window.get()) : nullptr;
  auto dialog = FolderDialog::show(
      parent, title, [done = std::move(done)](std::optional<std::string> folder) {
        guarded_call("A folder choice handler", [&] { done(std::move(folder)); });
      });
  dialogs.push_back(dialog);
  return [weak = std::weak_ptr<FolderDialog>(dialog)] {
    if (auto open = weak.lock()) open->close();
  };
}

// Blocks until on_window_destroy quits the loop. If the window was closed before this call, it
// returns at once, as nothing would be left to end the loop.
void GtkHost::run() {
  if (m_native->window_open) g_main_loop_run(m_native->loop.get());
}

// Closes without asking, and has no effect once the window is gone.
void GtkHost::close() {
  if (m_native->window_open) gtk_widget_destroy(m_native->window.get());
}

// Ends the app without a question: an open one is dismissed, and the handler gets Keep as the
// choice. Its return value is ignored here, so it cannot hold the window open.
void GtkHost::quit() {
  Native& n = *m_native;
  n.dismiss_close_dialog();
  if (on_close_answer)
    guarded_call("Closing the window", [&] { on_close_answer(CloseChoice::Keep); });
  close();
}

bool GtkHost::window_active() const {
  return m_native->window_open && gtk_window_is_active(GTK_WINDOW(m_native->window.get()));
}

void GtkHost::present_window() {
  if (m_native->window_open) gtk_window_present(GTK_WINDOW(m_native->window.get()));
}

}  // namespace quillmoor
