// Sign-in, registration, sign-out, password change and the caller's store.
#include "cloud/http/area_routes.h"

namespace dagamora::cloud::http {
namespace {

// Builds the 200 body shared by /login and /register: the new token, the user with its created_at
// formatted through ctx, and the store, or JSON null when the sign-in has none.
Response SignInAnswer(const SignIn& sign_in, const AuthContext& ctx) {
  return JsonAnswer(200,
                    {{"access_token", sign_in.access_token},
                     {"token_type", "Bearer"},
                     {"user", EncodeUser(sign_in.user, ctx)},
                     {"tenant", sign_in.tenant ? EncodeTenant(*sign_in.tenant) : Json(nullptr)}});
}

// The times of a fresh sign-in are shown in the store's default offset.
AuthContext AnswerContext() { return AuthContext{}; }

}  // namespace

// Only /logout, /change-password and /tenant/info are wrapped in Authed, so a refused token there
// answers 401 before the handler runs, and an accepted one sets RequestTenant for the access log.
void AddAuthRoutes(Router& router, Services& services, const std::string& prefix) {
  // /login and /register ignore any bearer header: a stale one must not block.
  router.Add("POST", prefix + "/login", [&services](const Request& request) {
    Response error;
    auto body = ParseObject(request, &error);
    if (!body) return error;
    LoginRequest login;
    // Fields are read in this order, and the first that is present but not a string answers 422;
    // an absent or null field leaves its member at its default, so checks on the values themselves
    // are left to Login.
    for (Status status : {ReadText(*body, "username", &login.username),
                          ReadText(*body, "password", &login.password),
                          ReadText(*body, "store_id", &login.store_id)}) {
      if (!status.ok()) return ErrorAnswer(status);
    }
    // Only meaningful when Login refuses with kTooManyRequests; the header below is set only in
    // that case.
    int64_t retry_after = 0;
    auto result = services.accounts.Login(login, &retry_after);
    if (!result.ok()) {
      Response answer = ErrorAnswer(result.status());
      if (result.status().code() == StatusCode::kTooManyRequests) {
        // The header never carries less than one second: a wait of 0 reported by Login is sent as
        // Retry-After: 1.
        answer.SetHeader("Retry-After", std::to_string(std::max<int64_t>(retry_after, 1)));
      }
      return answer;
    }
    return SignInAnswer(*result, AnswerContext());
  });

  router.Add("POST", prefix + "/register", [&services](const Request& request) {
    Response error;
    auto body = ParseObject(request, &error);
    if (!body) return error;
    StoreRegistration registration;
    for (Status status : {ReadText(*body, "store_name", &registration.store_name),
                          ReadText(*body, "store_slug", &registration.store_slug),
                          ReadText(*body, "username", &registration.username),
                          ReadText(*body, "password", &registration.password)}) {
      if (!status.ok()) return ErrorAnswer(status);
    }
    // Register answers with the same SignIn shape as Login, so a new store's owner leaves this
    // call signed in.
    auto result = services.accounts.Register(registration);
    if (!result.ok()) return ErrorAnswer(result.status());
    return SignInAnswer(*result, AnswerContext());
  });

  router.Add("POST", prefix + "/logout",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               // Logout receives the bearer text read again from the header that Authed has just
               // accepted.
               Status status = services.accounts.Logout(ctx, BearerToken(request));
               if (!status.ok()) return ErrorAnswer(status);
               return JsonAnswer(200, {{"message", "Berhasil keluar"}});
             }));

  router.Add("POST", prefix + "/change-password",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               Response error;
               auto body = ParseObject(request, &error);
               if (!body) return error;
               // Both stay empty when absent; ChangePassword decides whether that is acceptable.
               std::string old_password, new_password;
               for (Status status : {ReadText(*body, "old_password", &old_password),
                                     ReadText(*body, "new_password", &new_password)}) {
                 if (!status.ok()) return ErrorAnswer(status);
               }
               Status status = services.accounts.ChangePassword(ctx, old_password, new_password);
               if (!status.ok()) return ErrorAnswer(status);
               return JsonAnswer(200, {{"message", "Kata sandi berhasil diubah"}});
             }));

  router.Add("GET", prefix + "/tenant/info",
             Authed(services, [&services](const Request&, const AuthContext& ctx) {
               // TenantInfo yields an optional store inside the result, hence the double
               // dereference below.
               auto tenant = services.accounts.TenantInfo(ctx);
               if (!tenant.ok()) return ErrorAnswer(tenant.status());
               // The platform account has no store: an empty object, never a 401.
               return JsonAnswer(200, *tenant ? EncodeTenant(**tenant) : Json::object());
             }));
}

}  // namespace dagamora::cloud::http
