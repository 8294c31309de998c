// The error a handler raises to answer {"success": false, "error": {...}}.
#pragma once

#include <QString>

namespace qvs {

struct ApiError {
  int status;
  QString code, message;
};

[[noreturn]] inline void fail(int status, const QString& code, const QString& message) {
  throw ApiError{status, code, message};
}

}  // namespace qvs
