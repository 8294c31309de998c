// The data side of the receive-and-waste sheet: what it starts with, how it
// loads ingredients and units when it was given none, and which ingredient
// and unit it preselects. The sheet itself comes with the goods-receipt
// screens.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv::ingredients {

class IngredientReceiveModalState : public QObject {
  Q_OBJECT
 public:
  // Given rows are taken as they are (nothing is chosen); without rows the
  // sheet loads (start() runs loadData).
  IngredientReceiveModalState(QList<QVariantMap> ingredients, QList<QVariantMap> units, QObject* parent = nullptr);
  // The sheet's start: loadData when it was given no rows.
  void start();

  bool isWasteMode = false;
  std::optional<QVariantMap> selectedIngredient;
  std::optional<QString> selectedUnitId;
  QList<QVariantMap> ingredients;
  QList<QVariantMap> units;
  bool isLoading = false;

  QCoro::Task<> loadData();
  void initSelectedUnit();
  static QList<QVariantMap> unitsOf(const QVariantMap& ingredient);
  // The sheet's unit choices: the base unit and the ingredient's own units.
  static QList<QVariantMap> receiveUnitOptions(const QVariantMap& ingredient, const QList<QVariantMap>& units);
  // How many loads ran (for the sheet's tests).
  int loads() const { return loads_; }

 signals:
  void changed();

 private:
  int loads_ = 0;
};

}  // namespace qv::ingredients
