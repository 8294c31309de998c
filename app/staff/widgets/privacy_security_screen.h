// The password change (checked against the current password first), how the
// data is protected, the privacy policy, and the account deletion request.
#pragma once

#include <QVariantMap>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

class QLineEdit;

class QPushButton;

namespace qv {

class PrivacySecurityScreen : public QWidget {
  Q_OBJECT
 public:
  explicit PrivacySecurityScreen(std::optional<QVariantMap> profile, QWidget* parent = nullptr);

  QLineEdit* currentPassword = nullptr;
  QLineEdit* newPassword = nullptr;
  QLineEdit* confirmPassword = nullptr;
  bool isSaving = false;

  QCoro::Task<> updatePassword();
  QCoro::Task<> requestAccountDeletion();
  QCoro::Task<> showPdpaPolicyDialog();

 private:
  void setSaving(bool saving);
  std::optional<QVariantMap> profile_;
  QPushButton* save_ = nullptr;
};

// The policy's text, kept with the screen that shows it.
QString pdpaPolicyText();

}  // namespace qv
