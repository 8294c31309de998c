// What the discount and banner screens share around their grids: the
// near-white ground, the page shell with its title and drawer icon, the
// column under it (the screen's own head, then the body), the loading scene
// renewed for each load and failure, the scroll area the grid stands in, the
// floating "+" button, F5 and leaving the screen when the access check
// refuses the user.
#pragma once

#include <QWidget>

#include "retail/promotion_list_state.h"
#include "ui/app_icons.h"

class QLayout;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace qv::retail {

class PromotionPage : public QWidget {
  Q_OBJECT
 public:
  ~PromotionPage() override;

 protected:
  struct Look {
    QString name;  // the screen's object name; its parts' start with `part`
    QString part;
    QString title, subtitle;
    ui::Glyph glyph = ui::Glyph::Receipt;
    QString drawerKey;  // the drawer entry the head's icon opens on
    QString addTip;     // the "+" button's tool tip
  };

  // The page without its head and body pages: the screen adds them to
  // column() and addPage(), then calls finishPage().
  PromotionPage(const Look& look, QWidget* parent);

  // The page the head and body stand on, and its column.
  QWidget* page() const { return page_; }
  QVBoxLayout* column() const { return column_; }
  void addPage(QWidget* page);
  // The body under the head, the page shell, the "+" button (`onAdd`), the
  // screen's state's toasts and signals; then the first drawing and the
  // access check's load.
  void finishPage(PromotionListState* state, std::function<void()> onAdd);

  // A fresh loading scene, its text by whether the state still loads or
  // failed, shown.
  void showLoadingScene();
  void showPage(QWidget* page);
  QScrollArea* gridArea() const { return gridArea_; }
  QWidget* gridHost() const { return gridHost_; }
  bool showsGrid() const;

  // What the state's change draws, F5's reload, and the grid's layout for
  // the viewport's width (after a resize and on showing).
  virtual void rebuild() = 0;
  virtual void reload() = 0;
  virtual void layOutGrid() = 0;

  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void close();

  Look look_;
  PromotionListState* list_ = nullptr;
  QWidget* page_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QStackedWidget* body_ = nullptr;
  QWidget* loadingPage_ = nullptr;
  QScrollArea* gridArea_ = nullptr;
  QWidget* gridHost_ = nullptr;
  QPushButton* fab_ = nullptr;
};

}  // namespace qv::retail
