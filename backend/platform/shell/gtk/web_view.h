// Builds the one WebKitWebView of the window: persistent website data, our
// settings, navigation kept on our origin, and WebDriver automation.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "backend/platform/shell/gtk/page_bridge.h"
#include "backend/platform/shell/shell.h"

namespace dagamora::gtk_shell {

// Creates the view on the GTK thread. Website data (local storage, service
// worker registrations, IndexedDB) lives in $XDG_DATA_HOME/dagamora-desktop
// and the HTTP cache in $XDG_CACHE_HOME/dagamora-desktop, so the page keeps
// its state between runs. Main-frame navigation stays on the bridge's origin
// (`bridge` is installed into the view and must outlive it); links to
// other http(s) or mailto addresses open in the desktop's default program.
// When WEBKIT_INSPECTOR_SERVER is set (WebKitWebDriver starts us), the view is
// created for automation and handed to the driver's session.
// The returned view is floating, as from webkit_web_view_new().
WebKitWebView* CreateWebView(const Rgba& background, PageBridge* bridge);

}  // namespace dagamora::gtk_shell
