// The file dialog on "quorvane/file_selector": "openFile", "openFiles" and
// "getSavePath". The dialog is window-modal on the engine's view and answers
// when the user closes it (a cancelled dialog answers no value).
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QTreeView>
#include <QPointer>
#include <QRegularExpression>

#include "file_selector/file_dialog_observer.h"
#include "quorvane/engine.h"

// Turns each accepted channel call into a fresh QFileDialog filled from the call's argument map.
// The registered handler screens the method name and finds the parent window, and openDialog
// returns as soon as the dialog is showing. The answer goes out later from the dialog's finished
// signal, whose lambda keeps the shared result alive until then. Dialogs share one icon provider
// and the process-wide observer; the proxy model and the chosen files belong to a single dialog.
#define QV_PLUGIN_EXPORT __attribute__((visibility("default")))
#include "file_selector/file_selector_plugin.h"

namespace qvfileselector {
namespace {
std::function<void(QFileDialog*)> g_observer;

// The type column in Thai like the program (the toolkit's own names come
// from the system's file-type database, in the system's language).
class ThaiFileTypes : public QFileIconProvider {
 public:
  QString type(const QFileInfo& info) const override {
    if (info.isDir()) return QString::fromUtf8("โฟลเดอร์");
    // The suffix is what follows the last dot, so "a.tar.gz" shows as GZ.
    const QString ext = info.suffix().toUpper();
    return ext.isEmpty() ? QString::fromUtf8("ไฟล์") : QString::fromUtf8("ไฟล์ %1").arg(ext);
  }
};

// Builds Qt filter strings: label "Images (all)" with extensions ".png" and "jpg" gives "Images
// all (*.png *.jpg)".
QStringList nameFilters(const QVariant& acceptedTypes) {
  QStringList filters;
  for (const QVariant& t : acceptedTypes.toList()) {
    const QVariantMap type = t.toMap();
    QStringList patterns;
    for (const QVariant& e : type.value(QStringLiteral("extensions")).toList()) {
      QString ext = e.toString().trimmed();
      // Drops one leading dot only; "tar.gz" still holds a dot and is rejected below.
      if (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
      // Only plain extensions become patterns.
      if (!ext.isEmpty() && !ext.contains(QRegularExpression(QStringLiteral("[^A-Za-z0-9_+-]"))))
        patterns << QStringLiteral("*.") + ext;
    }
    // A type without a usable extension is dropped. If none is left, the caller sets no filter at
    // all.
    if (patterns.isEmpty()) continue;
    QString label = type.value(QStringLiteral("label")).toString().trimmed();
    // Qt reads the patterns from the parentheses of a filter, so the label may not bring its own.
    label.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    if (label.isEmpty()) label = patterns.join(QLatin1Char(' '));
    filters << QStringLiteral("%1 (%2)").arg(label, patterns.join(QLatin1Char(' ')));
  }
  return filters;
}
// The modified time as the program's screens write dates: the Thai month
// and the Buddhist-era year (the toolkit writes the system's language).
class ThaiModifiedTime : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    // Column 3 of QFileSystemModel is the modified time; other columns and roles pass through
    // unchanged.
    if (role == Qt::DisplayRole && index.column() == 3) {
      if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
        const QDateTime t = files->lastModified(mapToSource(index)).toLocalTime();
        // An invalid time has month 0, which would index the month table at -1, so it falls
        // through to the source model's text.
        if (t.isValid()) return thaiTime(t);
      }
    }
    return QIdentityProxyModel::data(index, role);
  }
  static QString thaiTime(const QDateTime& t) {
    static const char* const kMonths[] = {"ม.ค.", "ก.พ.", "มี.ค.", "เม.ย.", "พ.ค.", "มิ.ย.",
                                          "ก.ค.", "ส.ค.", "ก.ย.", "ต.ค.",  "พ.ย.", "ธ.ค."};
    // 5 March 2024, 14:07 becomes "5 มี.ค. 2567 14:07".
    return QStringLiteral("%1 %2 %3 %4")
        .arg(t.date().day())
        .arg(QString::fromUtf8(kMonths[t.date().month() - 1]))
        .arg(t.date().year() + 543)
        .arg(t.time().toString(QStringLiteral("HH:mm")));
  }
};

// The toolkit's own dialog (not a system one) laid out for the window it
// opens over: most of its size, the names taking the spare width.
void sizeForWindow(QFileDialog* dialog, QWidget* parent) {
  if (!parent) return;
  const QSize room = parent->size();
  // A 1000 x 700 window gives 900 x 620. The lower bound wins: 400 x 300 gives 368 x 320, taller
  // than the window.
  dialog->resize(qMax(320, qMin(900, room.width() - 32)), qMax(320, qMin(620, room.height() - 48)));
}
void fitColumns(QFileDialog* dialog) {
  if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
    // Otherwise the last column would take spare width from the names.
    details->header()->setStretchLastSection(false);
    details->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 4; ++c) details->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  }
}
}  // namespace

void setDialogObserverForTesting(std::function<void(QFileDialog*)> observer) { g_observer = std::move(observer); }

void openDialog(QWidget* parent, const QString& method, const QVariantMap& args,
                std::shared_ptr<quorvane::MethodResult> result) {
  auto* dialog = new QFileDialog(parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  // The dialog does not own its icon provider, so this one must outlive every dialog.
  static ThaiFileTypes types;
  dialog->setIconProvider(&types);
  dialog->setProxyModel(new ThaiModifiedTime(dialog));
  const QString dir = args.value(QStringLiteral("initialDirectory")).toString();
  // QDir treats an empty path as the current directory, hence the separate check; a missing folder
  // leaves the dialog's default.
  if (!dir.isEmpty() && QDir(dir).exists()) dialog->setDirectory(dir);
  const bool save = method == QLatin1String("getSavePath");
  if (save) {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Only the name of the suggestion counts; it cannot point elsewhere.
    const QString suggested = QFileInfo(args.value(QStringLiteral("suggestedName")).toString()).fileName();
    if (!suggested.isEmpty()) dialog->selectFile(suggested);
  } else {
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(method == QLatin1String("openFiles") ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  }
  const QStringList filters = nameFilters(args.value(QStringLiteral("acceptedTypes")));
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  const QString confirm = args.value(QStringLiteral("confirmButtonText")).toString();
  if (!confirm.isEmpty()) dialog->setLabelText(QFileDialog::Accept, confirm);

  // Filled by filesSelected, which has to arrive before finished reads it.
  auto chosen = std::make_shared<QStringList>();
  QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                   [chosen](const QStringList& files) { *chosen = files; });
  // Runs on accept and on cancel alike. After a cancel, openFiles answers an empty list, the other
  // methods a null value.
  QObject::connect(dialog, &QFileDialog::finished, dialog, [chosen, method, result](int code) {
    const QStringList files = code == QDialog::Accepted ? *chosen : QStringList{};
    if (method == QLatin1String("openFiles"))
      result->success(files);
    else
      result->success(files.isEmpty() ? QVariant() : QVariant(files.first()));
  });
  sizeForWindow(dialog, parent);
  dialog->open();
  fitColumns(dialog);
  // Comes last because the observer may accept the dialog at once: the signals are connected by
  // now and nothing touches the dialog afterwards.
  if (g_observer) g_observer(dialog);
}

}  // namespace qvfileselector

void FileSelectorPluginRegisterWithRegistrar(QvPluginRegistrarRef ref) {
  auto* registrar = quorvane::PluginRegistrar::fromRef(ref);
  if (!registrar) return;
  registrar->messenger().setMethodHandler(
      QStringLiteral("quorvane/file_selector"),
      [registrar](const QString& method, const QVariant& arguments, std::shared_ptr<quorvane::MethodResult> result) {
        // openDialog would treat an unknown name as a single-file open, so such names stop here.
        if (method != QLatin1String("openFile") && method != QLatin1String("openFiles") &&
            method != QLatin1String("getSavePath"))
          return result->notImplemented();
        // The top-level window, not the view itself, becomes the parent and sets the dialog's
        // size.
        QWidget* view = registrar->view();
        qvfileselector::openDialog(view ? view->window() : nullptr, method, arguments.toMap(), result);
      });
}
