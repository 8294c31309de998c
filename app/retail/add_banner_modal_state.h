// The banner editor's working state: the fields taken from an edited banner,
// the picture (picked and uploaded), whether closing must ask, whether a
// save may go, and the Banner record it hands on.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace qv::retail {

class AddBannerModalState {
 public:
  explicit AddBannerModalState(std::optional<QVariantMap> initialBanner = std::nullopt);

  QString titleText, positionText, linkText;
  bool active = true;
  std::optional<QString> pictureName;  // the uploaded (or edited banner's) picture
  QByteArray pickedPicture;            // the last cropped picture of this dialog
  bool uploading = false;

  bool editing() const { return initial_.has_value(); }
  const std::optional<QVariantMap>& initialBanner() const { return initial_; }
  QString bannerId() const;

  bool hasUnsavedChanges() const;
  // A save goes only with an uploaded picture and no upload running.
  bool canSave() const { return !uploading && pictureName && !pictureName->trimmed().isEmpty(); }
  QVariantMap buildBanner() const;
  // An upload's answer: the picture's name, or none when the answer gave
  // none (the upload then counts as failed).
  static std::optional<QString> uploadedName(int status, const QVariantMap& answer);

  static inline const QString kDefaultTitle = QStringLiteral("โปรโมชันหน้าร้าน");
  static inline const QString kPickFirst = QStringLiteral("กรุณาเลือกรูปภาพแบนเนอร์ก่อนบันทึก");
  static inline const QString kUploaded = QStringLiteral("อัปโหลดรูปแบนเนอร์สำเร็จ!");
  static inline const QString kUploadFailed = QStringLiteral("อัปโหลดรูปภาพแบนเนอร์ไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");
  static inline const QString kDiscardTitle = QStringLiteral("ละทิ้งการแก้ไข?");

 private:
  std::optional<QVariantMap> initial_;
};

}  // namespace qv::retail
