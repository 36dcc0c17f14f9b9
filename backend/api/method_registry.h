// Name → method dispatch for the objects bound to the page.
//
// A method is registered once under its page-side name ("main.App.Greet",
// "api.API.Login"); the shell hands every call over as that name plus the
// JSON array of arguments and gets back either the JSON result text or the
// error text the page's promise is rejected with. Nothing here knows GTK.
//
// Bound methods return Status (the page's promise resolves with no value) or
// Result<T> (it resolves with T's JSON form). Arguments are decoded strictly
// into the declared parameter types before the method runs.
//
// Thread safety: Bind() only during start-up; Call() from any number of
// threads at once afterwards.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "backend/common/status.h"
#include "backend/models/json_codec.h"

namespace dagamora {

class MethodRegistry {
 public:
  using Handler = std::function<Result<Json>(const Json& args)>;

  // Binds `(object->*method)(args...)` under `name`.
  template <class C, class R, class... A>
  void Bind(const std::string& name, C* object, R (C::*method)(A...)) {
    handlers_[name] = [object, method, name](const Json& args) -> Result<Json> {
      return Invoke<R, std::decay_t<A>...>(
          name, args, [&](std::decay_t<A>&... values) { return (object->*method)(values...); });
    };
  }

  // Runs the named method with `args_json` (a JSON array of arguments).
  // Returns the JSON text of the result ("null" for methods without one) or
  // the error whose text the page receives.
  Result<std::string> Call(const std::string& name, const std::string& args_json) const;

  // Every bound name, sorted; the shell builds the page-side objects from it.
  std::vector<std::string> Names() const;

 private:
  template <class R, class... A, class F>
  static Result<Json> Invoke(const std::string& name, const Json& args, F&& call) {
    if (!args.is_array() || args.size() != sizeof...(A)) {
      size_t given = args.is_array() ? args.size() : 0;
      return Status::Error("received " + std::to_string(given) + " arguments to method '" + name +
                           "', expected " + std::to_string(sizeof...(A)));
    }
    std::tuple<A...> values{};
    Status decoded = DecodeAll(args, values, std::index_sequence_for<A...>{});
    if (!decoded.ok()) return decoded;
    R result = std::apply(call, values);
    return EncodeResult(std::move(result));
  }

  template <class Tuple, size_t... I>
  static Status DecodeAll(const Json& args, Tuple& values, std::index_sequence<I...>) {
    Status status;
    ((status.ok() ? (void)(status = codec::Decode(args[I], std::get<I>(values), "")) : void()),
     ...);
    return status;
  }

  static Result<Json> EncodeResult(Status status) {
    if (!status.ok()) return status;
    return Json(nullptr);
  }
  template <class T>
  static Result<Json> EncodeResult(Result<T> result) {
    if (!result.ok()) return result.status();
    return ToJson(*result);
  }

  std::map<std::string, Handler> handlers_;
};

}  // namespace dagamora
