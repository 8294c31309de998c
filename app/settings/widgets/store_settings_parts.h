// The pieces the store settings page is built from: cards with a titled
// head, labelled fields, the quick-action buttons, a switch row, the logo
// picker, the branch selector and the unsaved-changes dialog.
#pragma once

#include <QPointer>
#include <QWidget>

#include "settings/widgets/settings_palette.h"
#include "ui/app_icons.h"
#include "ui/widgets/form_kit.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace qv {

class StoreSettingsScreenState;

namespace store_settings_ui {

// The caption over a field and over the branch selector.
inline ui::form::TextLook captionLook() { return {13, QFont::DemiBold, ui::scale::kSlate700}; }
// The page's look of a card: a green glyph tile and a title.
ui::form::Card* card(const char* id, ui::Glyph glyph, const QString& title);
// The caption over the boxed input with its glyph (kit field frame); the
// input is named id.
QWidget* textField(const char* id, const QString& caption, QLineEdit* edit, const QString& hint, ui::Glyph glyph);
QWidget* textArea(const char* id, const QString& caption, QPlainTextEdit* edit, const QString& hint, ui::Glyph glyph);
// An icon in a rounded square over a one-line label.
QPushButton* menuButton(const QString& label, ui::Glyph glyph);
// The question asked before leaving with unsaved changes; finishes its modal
// with "discard" or "save".
QWidget* leaveDialog();
// A frameless vertical scroll over the page background, holding content.
QScrollArea* pageScroll(QWidget* content, const char* id);

}  // namespace store_settings_ui

// The 72 x 72 logo box: the upload spinner, the picked logo, the local copy,
// the picture at the logo link, or the app logo, by the first that applies.
class StoreLogoPicker : public QWidget {
  Q_OBJECT
 public:
  explicit StoreLogoPicker(StoreSettingsScreenState* state, QWidget* parent = nullptr);

  enum class Shown { Spinner, Picked, AppLogo, LocalFile, Network };
  Shown shown() const;
  // The key of the picture drawn now (a new pick, path or link draws anew).
  QString imageKey() const;
  QSize sizeHint() const override { return {72, 72}; }

 signals:
  void tapped();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QImage pictureFor(const QString& key);
  StoreSettingsScreenState* state_;
  QWidget* spinner_;
  QString drawnKey_;
  QImage drawn_;
  QString fetchingUrl_;
  QString failedUrl_;
};

// The head office / branch switch of two segments.
class BranchSelector : public QWidget {
  Q_OBJECT
 public:
  explicit BranchSelector(QWidget* parent = nullptr);
  void setState(bool headOffice, bool enabled);
  bool headOffice() const { return headOffice_; }
  QSize sizeHint() const override { return {320, 48}; }
  QSize minimumSizeHint() const override { return {160, 48}; }
  // The segment rectangles (head office, branch).
  QRectF segment(bool headOffice) const;

 signals:
  // A tap on a segment (only while enabled).
  void chosen(bool headOffice);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  bool headOffice_ = true;
  bool enabled_ = false;
  double position_ = 0;  // 0: head office raised, 1: branch raised
  QVariantAnimation* motion_;
};

}  // namespace qv
