#include "backend/platform/shell/gtk/web_view.h"

#include <string>

#include "backend/common/log.h"

namespace dagamora::gtk_shell {

namespace {

constexpr char kDataFolder[] = "dagamora-desktop";

// Where a frame may go inside the window: our own pages, plus the local
// documents the page makes itself (blank print frames, blob and data URLs of
// generated files), which carry no bound methods.
bool StaysInWindow(std::string_view uri, const std::string& origin) {
  if (uri.starts_with(origin) && (uri.size() == origin.size() || uri[origin.size()] == '/' ||
                                  uri[origin.size()] == '?' || uri[origin.size()] == '#')) {
    return true;
  }
  return uri.starts_with("about:") || uri.starts_with("data:") ||
         uri.starts_with("blob:" + origin + "/");
}

void OpenOutside(WebKitWebView* view, const char* uri) {
  std::string_view link(uri);
  if (!link.starts_with("http://") && !link.starts_with("https://") &&
      !link.starts_with("mailto:")) {
    return;
  }
  GError* error = nullptr;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!gtk_show_uri_on_window(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, uri,
                              GDK_CURRENT_TIME, &error)) {
    LogLine(std::string("[Shell] cannot open ") + uri + ": " + error->message);
    g_error_free(error);
  }
}

gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer bridge) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  const std::string& origin = static_cast<const PageBridge*>(bridge)->origin();
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && StaysInWindow(uri, origin)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // The one window never gains a second page: new windows and foreign
  // addresses go to the desktop's browser, where no bound method exists.
  webkit_policy_decision_ignore(decision);
  if (!StaysInWindow(uri, origin)) OpenOutside(view, uri);
  return TRUE;
}

// A crashed web process leaves a blank window at the till; load the page again.
void OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  LogLine("[Shell] web process ended (reason " + std::to_string(reason) + "); reloading");
  webkit_web_view_reload(view);
}

WebKitWebView* OnCreateAutomationView(WebKitAutomationSession*, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

void OnAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kDataFolder);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(OnCreateAutomationView), view);
}

WebKitWebContext* CreateContext() {
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), kDataFolder, nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), kDataFolder, nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  return context;
}

WebKitSettings* CreateSettings() {
  WebKitSettings* settings = webkit_settings_new();
  // Without compositing the idle window takes about 90 MB less across the
  // three processes and paints sooner (measured with bench/window_bench.py);
  // a form-based till interface shows no difference. One cost: WebKit 2.50's
  // WebDriver screenshot never answers in this mode (tests read the screen).
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  return settings;
}

}  // namespace

WebKitWebView* CreateWebView(const Rgba& background, PageBridge* bridge) {
  const bool automated = g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
  WebKitWebContext* context = CreateContext();
  if (automated) webkit_web_context_set_automation_allowed(context, TRUE);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  bridge->Install(content);
  WebKitSettings* settings = CreateSettings();

  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings",
      settings, "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  // The view holds the context from here on; the context lives as long as
  // the process, like every object of the program.

  GdkRGBA colour = {background.red / 255.0, background.green / 255.0, background.blue / 255.0,
                    background.alpha / 255.0};
  webkit_web_view_set_background_color(view, &colour);

  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), bridge);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), nullptr);
  if (automated)
    g_signal_connect(context, "automation-started", G_CALLBACK(OnAutomationStarted), view);
  bridge->Attach(view);
  return view;
}

}  // namespace dagamora::gtk_shell
