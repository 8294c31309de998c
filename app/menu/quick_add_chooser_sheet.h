// The quick add's chooser: a food-menu product or a retail barcode product.
// It closes its modal with "food", "master" or nothing (the close button).
#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

#include "ui/app_icons.h"

class QAbstractButton;

namespace qv::menu {

class QuickAddOptionCard : public QWidget {
  Q_OBJECT
 public:
  QuickAddOptionCard(ui::Glyph icon, QColor accent, QColor iconGround, QString badge, QString title,
                     QString description, std::function<void()> onTap, QWidget* parent = nullptr);
  QString title() const { return title_; }
  QString badge() const { return badge_; }
  QString description() const { return description_; }
  QColor accent() const { return accent_; }
  void tap();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  ui::Glyph icon_;
  QColor accent_, ground_;
  QString badge_, title_, description_;
  std::function<void()> onTap_;
};

class QuickAddChooserSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMaxWidth = 460;
  // Under this window width the chooser is a bottom sheet with a handle.
  static constexpr int kSheetBelowWidth = 700;

  explicit QuickAddChooserSheet(bool asSheet, QWidget* parent = nullptr);
  QuickAddOptionCard* foodOption() const { return food_; }
  QuickAddOptionCard* masterOption() const { return master_; }
  QAbstractButton* closeButton() const { return close_; }
  QWidget* dragHandle() const { return handle_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QuickAddOptionCard* food_;
  QuickAddOptionCard* master_;
  QAbstractButton* close_;
  QWidget* handle_;
  bool asSheet_;
};

}  // namespace qv::menu
