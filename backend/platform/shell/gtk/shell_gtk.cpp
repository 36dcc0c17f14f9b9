// RunShell over GTK 3 and WebKitGTK 4.1.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>

#include "backend/platform/shell/gtk/asset_server.h"
#include "backend/platform/shell/gtk/page_bridge.h"
#include "backend/platform/shell/gtk/shell_context_gtk.h"
#include "backend/platform/shell/gtk/web_view.h"
#include "backend/platform/shell/shell.h"

namespace dagamora {

namespace {

gboolean QuitOnSignal(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

// window.close() from the page, or WebDriver closing the window.
void OnViewClose(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

}  // namespace

Status RunShell(const WindowOptions& options) {
  if (!options.dispatch) return Status::Error("tidak ada metode yang diikat ke halaman");
  if (!gtk_init_check(nullptr, nullptr)) {
    return Status::Error("gagal membuka jendela: tidak ada layar grafis (DISPLAY)");
  }

  // The server, the bridge and the context outlive the window: calls that are
  // still running when it closes answer into them while the process ends.
  auto* server = new gtk_shell::AssetServer();
  RETURN_IF_ERROR(server->Start());
  auto* bridge = new gtk_shell::PageBridge(options.bound_names, options.dispatch, server->origin());

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
  if (options.start_maximised) gtk_window_maximize(GTK_WINDOW(window));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  WebKitWebView* view = gtk_shell::CreateWebView(options.background, bridge);
  g_object_ref(view);  // answers may still be queued for it after the window is gone
  g_signal_connect(view, "close", G_CALLBACK(OnViewClose), window);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);

  auto* context = new gtk_shell::GtkShellContext(GTK_WINDOW(window), bridge);
  if (options.on_startup) options.on_startup(context);

  // Ending by a signal runs the normal close, so WebKit writes local storage out.
  g_unix_signal_add(SIGTERM, QuitOnSignal, nullptr);
  g_unix_signal_add(SIGINT, QuitOnSignal, nullptr);

  webkit_web_view_load_uri(view, (server->origin() + "/").c_str());
  gtk_main();
  return Status::Ok();
}

}  // namespace dagamora
