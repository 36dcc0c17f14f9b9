// The store's user accounts, for its administrator.
#include "cloud/http/area_routes.h"

namespace dagamora::cloud::http {
namespace {

// Stops at the first field whose read fails, in the order username, password, role; create and
// update share it, so both accept the same three fields.
Status ReadUser(const Json& body, UserInput* input) {
  RETURN_IF_ERROR(ReadText(body, "username", &input->username));
  RETURN_IF_ERROR(ReadText(body, "password", &input->password));
  RETURN_IF_ERROR(ReadText(body, "role", &input->role));
  return Status::Ok();
}

// Used only when the path id cannot be read; a well-formed id the store does not have gets its
// answer from the service.
Response NotFoundAnswer() { return ErrorAnswer(Status::NotFound("Pengguna tidak ditemukan")); }

}  // namespace

void AddUserRoutes(Router& router, Services& services, const std::string& prefix) {
  router.Add("GET", prefix + "/users",
             Authed(services, [&services](const Request&, const AuthContext& ctx) {
               auto users = services.users.List(ctx);
               if (!users.ok()) return ErrorAnswer(users.status());
               Json list = Json::array();
               for (const User& user : *users) list.push_back(EncodeUser(user, ctx));
               return JsonAnswer(200, list);
             }));

  router.Add("POST", prefix + "/users",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               Response error;
               auto body = ParseObject(request, &error);
               if (!body) return error;
               UserInput input;
               // A body field error is answered through ErrorAnswer, not as a per-field error
               // object.
               if (Status status = ReadUser(*body, &input); !status.ok())
                 return ErrorAnswer(status);
               auto user = services.users.Create(ctx, input);
               if (!user.ok()) return ErrorAnswer(user.status());
               return JsonAnswer(201, EncodeUser(*user, ctx));
             }));

  router.Add("PUT", prefix + "/users/{id}",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               auto id = PathId(request);
               if (!id) return NotFoundAnswer();
               Response error;
               auto body = ParseObject(request, &error);
               if (!body) return error;
               UserInput input;
               if (Status status = ReadUser(*body, &input); !status.ok())
                 return ErrorAnswer(status);
               // Update receives the full input; which of its fields change is left to the
               // service.
               auto user = services.users.Update(ctx, *id, input);
               if (!user.ok()) return ErrorAnswer(user.status());
               return JsonAnswer(200, EncodeUser(*user, ctx));
             }));

  // A deletion answers 200 with a message object rather than an empty body.
  router.Add("DELETE", prefix + "/users/{id}",
             Authed(services, [&services](const Request& request, const AuthContext& ctx) {
               auto id = PathId(request);
               if (!id) return NotFoundAnswer();
               Status status = services.users.Delete(ctx, *id);
               if (!status.ok()) return ErrorAnswer(status);
               return JsonAnswer(200, {{"message", "Pengguna dihapus"}});
             }));
}

}  // namespace dagamora::cloud::http
