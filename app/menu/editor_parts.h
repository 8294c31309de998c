// What the quick add's chooser and editors share: the header (icon tile,
// title over subtitle, close button), the text fields, the category box and
// the card they draw on.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/app_icons.h"
#include "ui/widgets/image_cropper_helper.h"
#include "ui/widgets/form_kit.h"

class QAbstractButton;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace qv::menu {

// The kit's header in the editors' look: a 44-pixel glyph tile, the Kanit
// title over the wrapped subtitle, a round close button (the caller connects
// it).
using EditorHeader = ui::form::Header;
EditorHeader editorHeader(QWidget* parent, ui::Glyph glyph, QColor iconColor, QColor iconGround, const QString& title,
                          const QString& subtitle, const QString& closeName);

// A kit line field in the editors' look (white, stone border, Sarabun).
QLineEdit* editorLineField(const QString& objectName, const QString& hint, QWidget* parent, bool centred = false);
// A Sarabun label in the editors' look.
QLabel* editorText(const QString& text, double px, int weight, QRgb colour, QWidget* parent,
                   ui::form::Fit fit = ui::form::Fit::Natural);
// The style of the combo boxes (the line fields have it already).
QString editorFieldStyle();

// One entry per choice (the name shown, the id as data); with no choice the
// one disabled entry "ยังไม่มีรายการ".
void fillCategoryBox(QComboBox* box, const QList<QVariantMap>& choices);

// The editors' square picture box: while uploading a ring with
// "กำลังอัปโหลด...", else the picked picture, else the picture at the
// address (a broken-picture mark when it cannot be loaded), else "เพิ่มรูป
// 1:1"; a camera badge and taps only when not uploading. Named after its
// editor: "<name>" and "<name>_image" for the loaded picture.
class EditorPictureBox : public QWidget {
 public:
  EditorPictureBox(QString name, QWidget* parent);
  std::function<void()> onTap;
  void setSide(int side) { setFixedSize(side, side); }
  void show(bool uploading, const std::optional<QByteArray>& picked, const QString& address);
  bool isUploading() const { return uploading_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  QString name_;
  QVBoxLayout* lay_;
  QWidget* body_ = nullptr;
  QImage picked_;
  bool uploading_ = false;
};

// The editors' picture steps up to a processed square picture: the source
// sheet, the picker (the picture library when the camera fails), the 1:1
// crop. None when any step is left or fails, or the context went away.
QCoro::Task<std::optional<ui::ProcessedImage>> pickSquarePicture(QPointer<QWidget> context, QString title,
                                                                 QString subtitle, QString cropTitle);
// The last two steps alone, from the chosen source; `what` names the picture
// in the log.
QCoro::Task<std::optional<ui::ProcessedImage>> pickAndCropSquare(QPointer<QWidget> context, ui::ImageSource source,
                                                                 QString cropTitle, QString what);

// The editor's ground: a light card with round corners (only the top ones
// for a bottom sheet).
void paintEditorCard(QWidget* widget, bool topCornersOnly = false);

// After a group or line was added at the end of an editor's form: from the
// next turn (once the new rows are laid out) the form glides to its end,
// following the end while it still grows. Nothing when the area is gone or
// hidden by then.
void glideToEnd(QScrollArea* scroll);

}  // namespace qv::menu
