// The desktop web-view shell: one window showing the embedded web interface,
// with the bound methods reachable from the page.
//
// This header is plain C++; the WebKitGTK implementation lives in gtk/ and is
// the only code in the program that touches GTK or WebKit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "backend/common/status.h"
#include "backend/models/json_codec.h"

namespace dagamora {

struct FileFilter {
  std::string display_name;  // "Excel 2007+ (*.xlsx)"
  std::string pattern;       // "*.xlsx" or several joined by ';' ("*.xlsx;*.xls")
};

struct OpenDialogOptions {
  std::string title;
  std::string default_directory;  // empty: the dialog's own choice
  std::string default_filename;
  std::vector<FileFilter> filters;
};

// What the shell hands the bound objects once the window exists.
// Both methods may be called from any thread.
class ShellContext {
 public:
  virtual ~ShellContext() = default;
  // Shows the single-file open dialog and waits for the user. Returns the
  // chosen path, or an empty text when the dialog was cancelled.
  virtual Result<std::string> OpenFileDialog(const OpenDialogOptions& options) = 0;
  // Delivers a named event with its data to the page's runtime object
  // (listeners registered with runtime.EventsOn(name, callback)).
  virtual void EmitEvent(const std::string& name, const Json& data) = 0;
};

struct Rgba {
  uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

struct WindowOptions {
  std::string title;
  int width = 0;  // size of the restored window
  int height = 0;
  bool start_maximised = false;
  Rgba background;
  // Called once on the GTK thread after the window exists and before the
  // page can call anything.
  std::function<void(ShellContext*)> on_startup;
  // The page-side names of the bound methods ("main.App.Greet"); the page
  // gets one function for each.
  std::vector<std::string> bound_names;
  // Runs a bound method: its name and the JSON array of its arguments in,
  // the JSON text of its result or the error the page's promise is rejected
  // with out. Called on threads of the shell's own, several at once, also
  // while the process ends; what it reaches must outlive the shell.
  std::function<Result<std::string>(const std::string& name, const std::string& args_json)>
      dispatch;
};

// Opens the window and runs until it is closed. Returns an error when the
// shell cannot start (no display, for example).
Status RunShell(const WindowOptions& options);

}  // namespace dagamora
