// The slide-in navigation drawer of the POS and back-office screens: who is
// signed in, sign-out, and one entry per screen the user may open.
#pragma once

#include <QImage>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace qv::ui {
class AvatarTile;
}

namespace qv {

class AppSidebar : public QWidget {
  Q_OBJECT
 public:
  // The drawer's own time limit for its profile request.
  static constexpr qint64 kProfileTimeoutMs = 15000;
  // The drawer's bound on telling the server of a sign-out.
  static constexpr qint64 kLogoutCallMs = 5000;

  explicit AppSidebar(const QString& currentKey, const QString& brandId = {}, QWidget* parent = nullptr);
  ~AppSidebar() override;

  // Opens a drawer on the root application's overlay layer.
  static AppSidebar* open(const QString& currentKey, const QString& brandId = {});
  // Closes the drawer (it goes away with its scrim).
  void closeDrawer();

  // The permission rule of the drawer's entries.
  bool hasPermission(const QString& key) const;
  bool isStaffAccount() const;
  bool canManageStore() const;

  static QString resolveAvatarUrl(const QVariantMap& profile, const QString& apiBaseUrl);

  // Fills the drawer from the cache and then from the API.
  QCoro::Task<> loadProfile();
  void replaceFromDrawer(const QString& routeName);
  // The sign-out through the session's one end.
  QCoro::Task<> logout();

  // What is shown, for the screens and tests.
  QStringList visibleEntryKeys() const;
  QStringList visibleHeadings() const;
  QString displayName() const { return displayName_; }
  QString email() const { return email_; }
  QString role() const { return role_; }
  QStringList permissions() const { return permissions_; }
  QString avatarUrl() const { return avatarUrl_; }
  QString localAvatarPath() const { return localAvatarPath_; }
  bool invited() const { return invited_; }
  bool signingOut() const { return signingOut_; }
  bool productsExpanded() const;
  // The header's avatar.
  ui::AvatarTile* avatar() const { return avatar_; }
  QImage avatarPicture() const { return avatarPicture_; }
  QString currentKey() const { return currentKey_; }
  // Tour-step id -> the entry that bears its key.
  QMap<QString, QPointer<QWidget>> drawerTutorialKeys() const { return tourKeys_; }
  // Sets the profile fields directly (what loadProfile shows).
  void showProfile(const QVariantMap& profile);

 signals:
  void closed();
  void profileShown();

 private:
  void rebuildMenu();
  void rebuildHeader();
  QWidget* buildMenuItem(const QString& entryKey, const QString& label, const QStringList& aliases, bool isSubItem,
                         const QString& routeName, const QString& tourKey, const QString& icon);
  QWidget* buildSectionDivider(const QString& label);

  QString currentKey_;
  QString brandId_;
  QString displayName_ = QStringLiteral("โปรไฟล์ของฉัน");
  QString email_;
  QString role_ = QStringLiteral("unknown");
  QStringList permissions_;
  QImage avatarPicture_;
  QString avatarUrl_;
  QString localAvatarPath_;
  bool invited_ = false;
  bool navigating_ = false;
  bool signingOut_ = false;
  bool productsOpen_ = false;

  ui::AvatarTile* avatar_ = nullptr;
  QLabel* nameLabel_ = nullptr;
  QLabel* emailLabel_ = nullptr;
  QPushButton* signOut_ = nullptr;
  QWidget* menu_ = nullptr;
  QVBoxLayout* menuLayout_ = nullptr;
  QStringList entries_;
  QStringList headings_;
  QMap<QString, QPointer<QWidget>> tourKeys_;
  QPointer<QWidget> scrim_;
};

}  // namespace qv
