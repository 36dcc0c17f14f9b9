// Carries bound-method calls between the page and the host's dispatcher.
//
// The page posts a call as a script message; the bridge checks that it comes
// from our own page, runs the dispatcher on a detached thread of its own
// (bound methods may block: printing, dialogs, the database) and hands the
// answer back to the GTK main thread, which settles the page's promise.
//
// Lifetime: created once by RunShell and never destroyed, because detached
// call threads may still answer through it while the process ends.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "backend/common/status.h"

namespace dagamora::gtk_shell {

class PageBridge {
 public:
  using Dispatch =
      std::function<Result<std::string>(const std::string& name, const std::string& args_json)>;

  // `names` are the bound methods the page gets; `dispatch` runs them and,
  // with what it reaches, must outlive the process' last call. `origin` is
  // the only origin ("http://127.0.0.1:17348") whose page may call.
  PageBridge(std::vector<std::string> names, Dispatch dispatch, std::string origin);

  const std::string& origin() const { return origin_; }

  // Adds the page-side script and the message handler. Call before the view
  // that uses `manager` loads anything.
  void Install(WebKitUserContentManager* manager);

  // The view that receives answers and events. Set once, on the GTK thread.
  void Attach(WebKitWebView* view) { view_ = view; }

  // Runs `script` in the page's top frame. Safe from any thread; dropped when
  // the window shows no page of our origin.
  void Evaluate(std::string script);

 private:
  static void OnMessage(WebKitUserContentManager* manager, WebKitJavascriptResult* message,
                        gpointer self);
  void HandleMessage(const std::string& text);
  bool ShowsOurPage() const;

  const std::vector<std::string> names_;
  const Dispatch dispatch_;
  const std::string origin_;
  const std::string token_;
  WebKitWebView* view_ = nullptr;
};

}  // namespace dagamora::gtk_shell
