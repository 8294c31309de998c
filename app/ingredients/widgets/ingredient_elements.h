// The page elements of the ingredient screens: the ingredient's picture or
// keyword icon, the empty and failure cards, and the page frame with its
// header card and loading scene.
#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QStackedLayout;

namespace qv::ingredients {

class IngredientAvatar : public QWidget {
 public:
  // badge: the history's arrow dot (green in, red out); none without one.
  enum class Badge { None, In, Out };
  IngredientAvatar(const QVariantMap& ingredient, int size, bool isAlert, Badge badge = Badge::None,
                   QWidget* parent = nullptr);
  // The keyword icon's emoji of the ingredient's group.
  static QString groupEmoji(const QVariantMap& ingredient);
  // The avatar as a list entry's icon (its picture when it is at hand, else
  // the keyword icon), size + 4 square as the element is.
  static QIcon icon(const QVariantMap& ingredient, int size);
  bool showsPicture() const { return !picture_.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QVariantMap ingredient_;
  int size_;
  bool alert_;
  Badge badge_;
  QImage picture_;
  bool loading_ = false;
};

class EmptyCard : public QWidget {
 public:
  EmptyCard(const QString& emoji, const QString& message, QWidget* parent = nullptr);
};

class MessageCard : public QWidget {
 public:
  static inline const QString kRetry = QStringLiteral("ลองอีกครั้ง");
  MessageCard(const QString& message, std::function<void()> onRetry, QWidget* parent = nullptr);
};

// Title and subtitle over the body, a back button (onBack, else the
// navigator's pop), optional trailing actions; the loading scene with its
// text in the body's place while loading. The column is 55 % of the window
// from 1,000 wide.
class IngredientPageShell : public QWidget {
 public:
  IngredientPageShell(const QString& title, const QString& subtitle, QWidget* actions = nullptr,
                      std::function<void()> onBack = {}, QWidget* parent = nullptr);
  void setBody(QWidget* body);
  void setLoading(bool isLoading, const QString& loadingMessage);
  QWidget* body() const { return body_; }
  static constexpr double kWideShare = 0.55;

 private:
  QStackedLayout* stack_;
  QPointer<QWidget> body_;
  QWidget* loading_ = nullptr;
};

// A screen's list of cards (objectName name), 8 apart, in a frameless
// scroll area on parent's ground, bottom pixels under the last card.
struct CardList {
  QScrollArea* scroll;
  QWidget* list;
  QVBoxLayout* layout;
};
CardList cardList(QWidget* parent, const QString& name, int bottom);
// The cards a list shows: its own children named name that are not hidden,
// in their order.
QList<QWidget*> shownCards(const QWidget* list, const QString& name);

}  // namespace qv::ingredients
