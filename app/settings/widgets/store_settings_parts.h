// The pieces the store settings page is built from: cards with a titled
// head, labelled fields, the quick-action buttons, a switch row, the logo
// picker, the branch selector and the unsaved-changes dialog.
#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/app_icons.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QVariantAnimation;

namespace qv {

class StoreSettingsScreenState;

namespace store_settings_ui {

inline constexpr const char* kLabelStyle = "color:#334155;font-size:13px;font-weight:600;background:transparent;";

// A full-width rounded panel with an icon tile and a title; its layout is a
// QVBoxLayout to which the caller adds the content.
QWidget* card(const char* id, ui::Glyph glyph, const QString& title);
// The label over a bordered box holding the icon and the input.
QWidget* textField(const char* id, const QString& label, QLineEdit* edit, const QString& hint, ui::Glyph glyph);
QWidget* textArea(const char* id, const QString& label, QPlainTextEdit* edit, const QString& hint, ui::Glyph glyph);
// Editable only for the owner; others see it on a greyer box.
void setFieldEnabled(QWidget* input, bool enabled);
// An icon in a rounded square over a one-line label.
QPushButton* menuButton(const QString& label, ui::Glyph glyph);
// A title and subtitle beside a checkable switch; returns the switch.
QPushButton* switchRow(QVBoxLayout* into, const QString& title, const QString& subtitle);
// The question asked before leaving with unsaved changes; finishes its modal
// with "discard" or "save".
QWidget* leaveDialog();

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
