// The recipe editor of one menu product: per size ("normal", "special",
// "jumbo") the ingredient lines of one portion in the ingredient's base
// unit with a waste percent, loaded from and saved to "/recipes". The shown
// size is saved alone.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv::ingredients {

// One unit offered for an ingredient's line.
struct RecipeUnitOption {
  QString id, name, symbol;
  double conversionToBase = 1;
};

// What the line dialog starts with.
struct RecipeLineStart {
  QVariantMap ingredient;
  // The line's own ingredient is not among the loaded ones: shown as it is,
  // read-only, until the user picks a loaded one.
  bool ingredientNotLoaded = false;
  QString unitId;
  QString quantityText;
  QString wasteText;
};

class ProductRecipeScreenState : public QObject {
  Q_OBJECT
 public:
  ProductRecipeScreenState(QString productId, QStringList availableVariants, QObject* parent = nullptr);

  static inline const QString kNeedIngredients = QStringLiteral("กรุณาสร้างวัตถุดิบในหน้าคลังก่อน");
  static inline const QString kNeedOneLine = QStringLiteral("สูตรต้องมีวัตถุดิบอย่างน้อย 1 รายการ");
  static inline const QString kLineRemoved = QStringLiteral("ลบวัตถุดิบออกจากสูตรแล้ว");
  static inline const QString kSaveFailed = QStringLiteral("บันทึกสูตรไม่สำเร็จ");
  static inline const QString kNote = QStringLiteral("* ระบบจะคำนวณและตัดสต็อกหน่วยหลักให้อัตโนมัติตามอัตราแปลง");
  static QString variantLabel(const QString& key);

  const QString productId;
  const QStringList availableVariants;
  QHash<QString, QList<QVariantMap>> recipeLines;
  QHash<QString, double> yieldByVariant;
  QStringList savedVariants;
  QList<QVariantMap> ingredients;
  QList<QVariantMap> units;
  QString selectedVariant = QStringLiteral("normal");
  bool isLoading = true;
  bool isDirty = false;
  bool isSaving = false;
  std::optional<QString> loadError;

  QStringList currentVariants() const;
  QList<QVariantMap>& shownLines() { return recipeLines[selectedVariant]; }
  QList<RecipeUnitOption> unitOptions(const QVariantMap& ingredient) const;
  // The map elements of the ingredient's "ingredient_units" (the rule every
  // ingredient screen reads them by).
  static QList<QVariantMap> ingredientUnitsOf(const QVariantMap& ingredient);
  static QString defaultUnitIdOf(const QVariantMap& ingredient);
  std::optional<QVariantMap> loadedIngredient(const QString& id) const;

  QCoro::Task<> load();
  // The dialog's starting values (none without loaded ingredients).
  std::optional<RecipeLineStart> lineStart(std::optional<int> editIndex) const;
  // The line a confirmed dialog gives; none when the quantity is not above
  // 0 or the waste outside 0 to 100.
  static std::optional<QVariantMap> lineFrom(const QVariantMap& ingredient, const RecipeUnitOption& unit,
                                             const QString& quantityText, const QString& wasteText);
  // Applies a dialog's line: an edit replaces its place; a new line replaces
  // the line of the same ingredient, else it is appended.
  void applyLine(std::optional<int> editIndex, const QVariantMap& line);
  bool removeLine(int index);

  enum class SaveResult { Saved, NoLines, Failed };
  struct Saved {
    SaveResult result;
    QString message;  // the toast's text
  };
  // Saves the shown variant.
  QCoro::Task<Saved> save();
  // The POST body of the shown variant, keys in order.
  QByteArray saveBody() const;

  // A number as the screen writes it (150.0, 1.5) and a waste field's text.
  static QString numberText(double x);
  static QString wasteFieldText(double waste);

 signals:
  void changed();
};

}  // namespace qv::ingredients
