// A second program on the real shell, for what the application's own bound
// methods cannot reach from the page yet: events sent by the host and the
// file-open dialog. tests/window_e2e.py drives it like the application.
//
// The dialog is answered by the probe itself on the GTK thread, standing in
// for the user: it finds the open dialog, records what the user would see,
// then cancels or picks the file it was told to.
#include <gtk/gtk.h>

#include <atomic>
#include <iostream>

#include "backend/api/method_registry.h"
#include "backend/platform/shell/shell.h"

namespace dagamora {
namespace {

struct DialogAnswer {
  std::string choose;  // empty: cancel
  Json seen = Json::object();
  int polls = 0;
};

GtkWidget* FindFileDialog() {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* w = windows; w != nullptr; w = w->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
      found = GTK_WIDGET(w->data);
    }
  }
  g_list_free(windows);
  return found;
}

bool FilterTakes(GtkFileFilter* filter, const char* name) {
  GtkFileFilterInfo info = {};
  info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
  info.display_name = name;
  return gtk_file_filter_filter(filter, &info);
}

gboolean AnswerDialog(gpointer data) {
  auto* answer = static_cast<DialogAnswer*>(data);
  if (++answer->polls > 100) return G_SOURCE_REMOVE;  // 10 s: the caller reports the hang
  GtkWidget* dialog = FindFileDialog();
  if (dialog == nullptr) return G_SOURCE_CONTINUE;
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (answer->seen.empty()) {
    answer->seen["title"] = gtk_window_get_title(GTK_WINDOW(dialog));
    answer->seen["modal"] = gtk_window_get_modal(GTK_WINDOW(dialog)) == TRUE;
    Json filters = Json::array();
    GSList* list = gtk_file_chooser_list_filters(chooser);
    for (GSList* f = list; f != nullptr; f = f->next) {
      auto* filter = GTK_FILE_FILTER(f->data);
      Json takes = Json::array();
      for (const char* name : {"a.xlsx", "B.XLS", "c.csv"}) {
        if (FilterTakes(filter, name)) takes.push_back(name);
      }
      filters.push_back({{"name", gtk_file_filter_get_name(filter)}, {"takes", takes}});
    }
    g_slist_free(list);
    answer->seen["filters"] = filters;
    if (answer->choose.empty()) {
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
      return G_SOURCE_REMOVE;
    }
    gtk_file_chooser_set_filename(chooser, answer->choose.c_str());
  }
  // Selecting a file finishes once its folder has loaded.
  gchar* selected = gtk_file_chooser_get_filename(chooser);
  bool ready = selected != nullptr && answer->choose == selected;
  g_free(selected);
  if (!ready) return G_SOURCE_CONTINUE;
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  return G_SOURCE_REMOVE;
}

class Probe {
 public:
  // Sends `count` events named `name`, each with {"i": n, "text": ...}.
  Status Emit(std::string name, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
      ctx_->EmitEvent(name, Json{{"i", i}, {"text", "é \"</script>\u2028"}});
    }
    return Status::Ok();
  }

  // Opens the dialog and answers it with `choose` (empty: cancel). Returns
  // JSON text: {"path": the dialog's result, "seen": what the dialog showed}.
  Result<std::string> Open(std::string choose) {
    auto* answer = new DialogAnswer{choose};
    g_timeout_add(100, AnswerDialog, answer);  // the default context: the GTK thread
    OpenDialogOptions options;
    options.title = "Pilih File Excel Produk";
    options.filters = {{"Excel 2007+ (*.xlsx)", "*.xlsx"},
                       {"Excel Legacy (*.xls)", "*.xls"},
                       {"Semua File Excel", "*.xlsx;*.xls"}};
    Result<std::string> path = ctx_->OpenFileDialog(options);
    if (!path.ok()) return path.status();
    return Json{{"path", *path}, {"seen", answer->seen}}.dump();
  }

  void SetContext(ShellContext* ctx) { ctx_ = ctx; }

 private:
  ShellContext* ctx_ = nullptr;
};

}  // namespace
}  // namespace dagamora

int main() {
  using namespace dagamora;
  static Probe probe;
  static MethodRegistry methods;
  methods.Bind("probe.Probe.Emit", &probe, &Probe::Emit);
  methods.Bind("probe.Probe.Open", &probe, &Probe::Open);
  WindowOptions options;
  options.title = "Dagamora Shell Probe";
  options.width = 800;
  options.height = 600;
  options.on_startup = [](ShellContext* ctx) { probe.SetContext(ctx); };
  options.bound_names = methods.Names();
  options.dispatch = [](const std::string& name, const std::string& args_json) {
    return methods.Call(name, args_json);
  };
  Status run = RunShell(options);
  if (!run.ok()) std::cerr << run.message() << std::endl;
  return run.ok() ? 0 : 1;
}
