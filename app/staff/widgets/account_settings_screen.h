// The account settings: display name and phone, the e-mail and shop id
// (with copy), role and status, a pending invitation answered in place, and
// leaving another owner's shop. A save closes it with true.
#pragma once

#include <QByteArray>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLineEdit;
class QVBoxLayout;

namespace qv {

class AccountSettingsScreen : public QWidget {
  Q_OBJECT
 public:
  explicit AccountSettingsScreen(std::optional<QVariantMap> profile, QWidget* parent = nullptr);

  std::optional<QVariantMap> profile;
  QString nameText, phoneText;
  QByteArray avatarBytes;
  bool isBusy = false;

  QCoro::Task<> loadLocalAvatar();
  QCoro::Task<> saveChanges();
  QCoro::Task<> handleInvitation(QString action);
  QCoro::Task<> leaveStore();
  void copyToClipboard(const QString& text);

 signals:
  void closedWith(bool saved);

 private:
  // One of the screen's writes with the screen busy: its failure is a toast,
  // and afterwards the screen is ready again unless the write ended it
  // (closed, or signed out), which `work` answers with true.
  QCoro::Task<> whileBusy(std::function<QCoro::Task<bool>()> work);
  void rebuild();
  void close(bool saved);
  QVBoxLayout* root_;
  QWidget* content_ = nullptr;
};

}  // namespace qv
