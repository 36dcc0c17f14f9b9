// Status and Result<T>: the one error type of both programs.
//
// Every fallible call returns a Status (or a Result<T> carrying a value or a
// Status). The message is the text the user reads: the bound layer hands it to
// the page unchanged, so write it for the cashier, not for the developer.
// Code tells callers what kind of failure it is; decide on the code, never by
// comparing messages, which may be reworded.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace dagamora {

// The kinds of failure callers act on. Add a code only when some caller
// decides on it. The HTTP status a service answers with is noted beside.
enum class StatusCode {
  kOk,
  kUnknown,          // any failure no caller tells apart (500)
  kInvalid,          // the input breaks a rule (422)
  kUnauthenticated,  // no longer signed in, or wrong credentials (401)
  kForbidden,        // signed in, but not allowed (403)
  kNotFound,         // absent, another store's, or a single-row read found no row (404)
  kConflict,         // clashes with the stored state (409)
  kTooManyRequests,  // throttled (429)
  kNeedsSetup,       // the store has not finished its setup (404)
  kAborted,          // a transaction lost a race with another; run it again
};

class Status {
 public:
  Status() = default;  // success
  static Status Ok() { return Status(); }
  static Status Error(std::string message) {
    return Status(StatusCode::kUnknown, std::move(message));
  }
  static Status Error(StatusCode code, std::string message) {
    return Status(code, std::move(message));
  }
  static Status NotFound(std::string message) {
    return Status(StatusCode::kNotFound, std::move(message));
  }

  bool ok() const { return !message_.has_value(); }
  // kOk for success; never kOk for an error.
  StatusCode code() const { return code_; }
  // Empty for success.
  const std::string& message() const {
    static const std::string kEmpty;
    return message_ ? *message_ : kEmpty;
  }
  // Returns a copy whose text is `prefix` followed by this error's text, the
  // house style for wrapped errors ("gagal membuka printer 'X': <reason>").
  // The code stays: wrapping adds context, not a different kind of failure.
  Status Wrap(const std::string& prefix) const {
    return ok() ? *this : Error(code_, prefix + *message_);
  }

 private:
  Status(StatusCode code, std::string message) : code_(code), message_(std::move(message)) {}
  StatusCode code_ = StatusCode::kOk;
  std::optional<std::string> message_;
};

// A value or the error that prevented it. Construct from either.
template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}         // NOLINT: implicit by design
  Result(Status status) : status_(std::move(status)) {  // NOLINT
    if (status_.ok()) status_ = Status::Error("internal error: empty result");
  }

  bool ok() const { return status_.ok(); }
  const Status& status() const { return status_; }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  Status status_;
  std::optional<T> value_;
};

}  // namespace dagamora

// Returns early from the enclosing function when `expr` (a Status) is an error.
#define RETURN_IF_ERROR(expr)                      \
  do {                                             \
    ::dagamora::Status status_macro_ = (expr);     \
    if (!status_macro_.ok()) return status_macro_; \
  } while (0)
