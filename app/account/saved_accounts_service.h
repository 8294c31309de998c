// Accounts that signed in on this computer, kept as one JSON array in the
// secure store (refresh tokens and quick sign-in passwords never leave it),
// so the sign-in page can offer them as cards.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

struct SavedAccount {
  QString userId;
  QString email;
  QString fullName = QStringLiteral("ผู้ใช้งาน");
  QString role = QStringLiteral("เจ้าของร้าน");
  QString branchName;
  QString brandId;
  std::optional<QString> avatarUrl;
  std::optional<QString> avatarBase64;
  std::optional<QString> refreshToken;
  std::optional<QString> password;
  std::optional<QStringList> permissions;
  QDateTime lastUsedAt;  // local time

  QJsonObject toJson() const;
  // Throws std::invalid_argument for a record that cannot be read (a
  // "permissions" value that is not a list).
  static SavedAccount fromJson(const QJsonObject& json);
  QString formattedRole() const;
  // "id:<user id>" or "email:<lower-cased e-mail>".
  QString identity() const;
};

class SavedAccountsService {
 public:
  static inline const QString kKey = QStringLiteral("zarvopos_saved_accounts_v1");
  // Where a stored text that is not a JSON array is kept before the key is
  // written again.
  static inline const QString kBackupKey = QStringLiteral("zarvopos_saved_accounts_v1_unreadable");

  // Newest first; never throws.
  static QCoro::Task<QList<SavedAccount>> getSavedAccounts();
  static QCoro::Task<> saveAccount(SavedAccount account);
  static QCoro::Task<> removeAccount(QString userIdOrEmail);
};

}  // namespace qv
