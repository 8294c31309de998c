// Who may open the discount and banner screens, and the visit's start: the
// store id and the token read once, then the user's cached profile checked
// against the screen's permission key.
#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

#include "retail/promotion_requests.h"

namespace qv::retail {

class PromotionAccess {
 public:
  PromotionAccess() = delete;

  // The owner ("owner" or "เจ้าของร้าน", any case, blanks trimmed), or a user
  // whose permissions hold "*" or the key. No profile: "staff" without
  // permissions.
  static bool admits(const std::optional<QVariantMap>& profile, const QString& key);

  enum class Outcome { Ready, Failed, Refused };
  struct Start {
    Outcome outcome = Outcome::Failed;
    PromotionSession session;
  };
  // Failed: no store, no token or a storage failure; Refused: the profile
  // does not admit the key.
  static QCoro::Task<Start> start(QString key);
};

}  // namespace qv::retail
