// The avatar panel of the staff dialogs: six presets on the image host, an
// upload of the owner's own picture into the store's staff folder, and the
// clear link. It reports every choice; the dialog sends it.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QLabel;

namespace qv {

class StaffAvatarPicker : public QWidget {
  Q_OBJECT
 public:
  StaffAvatarPicker(std::optional<QString> initialUrl, QString brandId, QString role,
                    std::function<void(std::optional<QString>)> onChanged, std::function<void(QString, bool)> onMessage,
                    QWidget* parent = nullptr);

  const std::optional<QString>& selectedUrl() const { return selectedUrl_; }
  bool isUploading() const { return isUploading_; }
  // The dialog rebuilt with a value or role of its own.
  void setInitialUrl(const std::optional<QString>& url);
  void setRole(const QString& role);

  void selectAvatar(std::optional<QString> url);
  QCoro::Task<> pickAndUpload();

 private:
  void rebuild();

  std::optional<QString> initialUrl_;
  QString brandId_;
  QString role_;
  std::function<void(std::optional<QString>)> onChanged_;
  std::function<void(QString, bool)> onMessage_;
  std::optional<QString> selectedUrl_;
  bool isUploading_ = false;
  QWidget* content_ = nullptr;
};

}  // namespace qv
