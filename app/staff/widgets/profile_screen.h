// The signed-in user's hub: name, e-mail, role and avatar (replaceable), a
// pending invitation, leaving another owner's shop, the notifications
// switch, the account, privacy and help screens, and sign-out.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace qv {

class ProfileScreen : public QWidget {
  Q_OBJECT
 public:
  explicit ProfileScreen(QWidget* parent = nullptr);

  QString nameText, phoneText;
  std::optional<QVariantMap> profile;
  bool isLoading = true;
  bool isUploadingAvatar = false;
  bool invitationShown = false;
  bool notificationsEnabled = true;
  QByteArray avatarBytes;

  QCoro::Task<> load();
  QCoro::Task<> loadSettings();
  QCoro::Task<> pickAvatar();
  QCoro::Task<> leaveStore();
  QCoro::Task<> logout();
  QCoro::Task<> invitation(QString action);
  QCoro::Task<> showInvitationDialog();
  void toggleNotification(bool value);
  void message(const QString& text, bool error = false);
  // The record's avatar address (see resolveAvatarUrl).
  QString avatarAddress() const;
  // The account settings screen closed with true: load again.
  void openAccountSettings();
  void openPrivacy();
  void openHelp();
  // The avatar change after the crop: stored, uploaded, sent with the profile.
  QCoro::Task<> uploadAvatar(QByteArray cropped);

 signals:
  void shown();

 private:
  void rebuild();
  QVBoxLayout* root_;
  QWidget* content_ = nullptr;
};

}  // namespace qv
