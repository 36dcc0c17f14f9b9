#include "backend/platform/shell/gtk/page_bridge.h"

#include <cstdlib>
#include <thread>

#include "backend/common/log.h"
#include "backend/platform/crypto/secure_random.h"
#include "backend/platform/shell/gtk/bridge_script.h"
#include "backend/platform/shell/gtk/main_thread.h"

namespace dagamora::gtk_shell {

namespace {

constexpr size_t kTokenLength = 32;

// The page proves with this token that a call comes from the script we
// injected. Without kernel randomness there is no safe token, and a window
// whose calls anyone could forge must not open.
std::string RandomToken() {
  Result<std::string> token = RandomAlphanumeric(kTokenLength);
  if (!token.ok()) {
    LogLine("[Shell] FATAL: no page token: " + token.status().message());
    std::abort();
  }
  return *token;
}

// A call id is echoed back into the page as a literal; accept only the short
// texts and numbers the injected script produces.
bool ValidId(const Json& id) {
  return (id.is_string() && id.get_ref<const std::string&>().size() <= 128) ||
         id.is_number_integer();
}

}  // namespace

PageBridge::PageBridge(std::vector<std::string> names, Dispatch dispatch, std::string origin)
    : names_(std::move(names)),
      dispatch_(std::move(dispatch)),
      origin_(std::move(origin)),
      token_(RandomToken()) {}

void PageBridge::Install(WebKitUserContentManager* manager) {
  std::string source = BridgeScript(names_, token_);
  // Top frame only: frames inside the page get no bound methods of their own.
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  std::string signal = std::string("script-message-received::") + kMessageHandler;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(OnMessage), this);
  webkit_user_content_manager_register_script_message_handler(manager, kMessageHandler);
}

void PageBridge::OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* message,
                           gpointer self) {
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  static_cast<PageBridge*>(self)->HandleMessage(text);
  g_free(text);
}

bool PageBridge::ShowsOurPage() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  if (uri == nullptr) return false;
  std::string_view current(uri);
  return current.size() > origin_.size() && current.starts_with(origin_) &&
         current[origin_.size()] == '/';
}

void PageBridge::HandleMessage(const std::string& text) {
  // Anything that is not a well-formed call from our own page is dropped
  // without an answer: answering would tell a foreign frame what is bound.
  if (!ShowsOurPage()) return;
  Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return;
  auto token = message.find("token");
  auto id = message.find("id");
  auto name = message.find("name");
  auto args = message.find("args");
  if (token == message.end() || !token->is_string() || *token != token_) return;
  if (id == message.end() || !ValidId(*id)) return;
  if (name == message.end() || !name->is_string()) return;
  if (args == message.end() || !args->is_array()) return;

  std::thread([this, id = *id, name = name->get<std::string>(), args = args->dump()] {
    Result<std::string> result = dispatch_(name, args);
    std::string script;
    if (result.ok()) {
      Json value = Json::parse(*result, nullptr, false);
      script = value.is_discarded()
                   ? SettleScript(id, false, "hasil metode '" + name + "' bukan JSON")
                   : SettleScript(id, true, value);
    } else {
      script = SettleScript(id, false, result.status().message());
    }
    Evaluate(std::move(script));
  }).detach();
}

void PageBridge::Evaluate(std::string script) {
  RunOnMainThread([this, script = std::move(script)] {
    if (!ShowsOurPage()) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

}  // namespace dagamora::gtk_shell
