// The ingredient list's state: the rows of the last list answer, the
// categories and units of the last metadata answer (which the editor dialogs
// read and extend), the loading flag and failure text, and the store id
// (the upload folder). Overlapping loads carry a number; an answer that a
// later load overtook is dropped.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv::ingredients {

class IngredientListScreenState : public QObject {
  Q_OBJECT
 public:
  explicit IngredientListScreenState(QObject* parent = nullptr) : QObject(parent) {}

  static inline const QString kTitle = QStringLiteral("จัดการสต็อกวัตถุดิบ");
  static inline const QString kEmptyText = QStringLiteral("ยังไม่มีวัตถุดิบ กด “เพิ่มวัตถุดิบ” หรือสแกนใบเสร็จเพื่อเริ่มต้น");

  QString searchText;
  QList<QVariantMap> ingredients;
  QList<QVariantMap> categories;
  QList<QVariantMap> units;
  bool isLoading = true;
  std::optional<QString> errorMessage;
  std::optional<QString> brandId;

  QCoro::Task<> load();
  QCoro::Task<> loadBrandId();
  int loadNumber() const { return loadNumber_; }

  // The picture uploaded into the store's folder: its address, or none.
  QCoro::Task<std::optional<QString>> uploadProcessedImage(QByteArray bytes, QString fileName, QString mediaType);

 signals:
  void changed();

 private:
  int loadNumber_ = 0;
};

}  // namespace qv::ingredients
