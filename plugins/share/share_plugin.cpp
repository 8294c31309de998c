// Sharing on "quorvane/share": a desktop has no share sheet, so each file is
// saved as a copy where the user chooses, one save dialog per file, in Thai
// like the program, titled with the share text when one is given.
// "success" when at least one copy was saved, "dismissed" when the user
// cancelled every dialog, "unavailable" when no given file exists.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include "quorvane/engine.h"
#include "share/share_dialog_observer.h"

#define QV_PLUGIN_EXPORT __attribute__((visibility("default")))
#include "share/share_plugin.h"

namespace qvshare {
namespace {
std::function<void(QFileDialog*)> g_observer;

struct Job {
  QPointer<QWidget> parent;
  QString text;
  QStringList files;
  int next = 0;
  QStringList saved;
  std::shared_ptr<quorvane::MethodResult> result;
};

void finish(const std::shared_ptr<Job>& job) {
  QVariantList saved;
  for (const QString& s : job->saved) saved << s;
  job->result->success(QVariantMap{
      {QStringLiteral("status"), job->saved.isEmpty() ? QStringLiteral("dismissed") : QStringLiteral("success")},
      {QStringLiteral("saved_paths"), saved}});
}

void askNext(const std::shared_ptr<Job>& job) {
  if (job->next >= job->files.size()) return finish(job);
  const QFileInfo source(job->files.at(job->next++));
  auto* dialog = new QFileDialog(job->parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(job->text.isEmpty() ? QString::fromUtf8("บันทึกไฟล์") : job->text);
  dialog->setWindowModality(job->parent ? Qt::WindowModal : Qt::ApplicationModal);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  // After the modes, which put back the toolkit's own button texts. Used by
  // the toolkit's own dialog; a system dialog speaks the system's language.
  dialog->setLabelText(QFileDialog::LookIn, QString::fromUtf8("บันทึกใน:"));
  dialog->setLabelText(QFileDialog::FileName, QString::fromUtf8("ชื่อไฟล์:"));
  dialog->setLabelText(QFileDialog::FileType, QString::fromUtf8("ชนิดไฟล์:"));
  dialog->setLabelText(QFileDialog::Accept, QString::fromUtf8("บันทึก"));
  dialog->setLabelText(QFileDialog::Reject, QString::fromUtf8("ยกเลิก"));
  const QString ext = source.suffix();
  QStringList filters;
  if (!ext.isEmpty()) filters << QString::fromUtf8("ไฟล์ %1 (*.%2)").arg(ext.toUpper(), ext);
  filters << QString::fromUtf8("ทุกไฟล์ (*)");
  dialog->setNameFilters(filters);
  dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  dialog->selectFile(source.fileName());
  auto selected = std::make_shared<QStringList>();
  QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                   [selected](const QStringList& files) { *selected = files; });
  QObject::connect(dialog, &QFileDialog::finished, dialog, [selected, job, source](int code) {
    const QStringList chosen = code == QDialog::Accepted ? *selected : QStringList{};
    if (!chosen.isEmpty()) {
      const QString target = chosen.first();
      if (QFileInfo(target).absoluteFilePath() != source.absoluteFilePath()) {
        // The user confirmed replacing an existing file in the dialog.
        if (QFile::exists(target)) QFile::remove(target);
        if (QFile::copy(source.absoluteFilePath(), target)) job->saved << target;
      }
    }
    askNext(job);
  });
  dialog->open();
  if (g_observer) g_observer(dialog);
}
}  // namespace

void setDialogObserverForTesting(std::function<void(QFileDialog*)> observer) { g_observer = std::move(observer); }

}  // namespace qvshare

void SharePluginRegisterWithRegistrar(QvPluginRegistrarRef ref) {
  auto* registrar = quorvane::PluginRegistrar::fromRef(ref);
  if (!registrar) return;
  registrar->messenger().setMethodHandler(
      QStringLiteral("quorvane/share"),
      [registrar](const QString& method, const QVariant& arguments, std::shared_ptr<quorvane::MethodResult> result) {
        if (method != QLatin1String("shareFiles")) return result->notImplemented();
        auto job = std::make_shared<qvshare::Job>();
        job->text = arguments.toMap().value(QStringLiteral("text")).toString().trimmed();
        for (const QVariant& p : arguments.toMap().value(QStringLiteral("paths")).toList()) {
          const QFileInfo f(p.toString());
          if (f.isFile() && f.isReadable()) job->files << f.absoluteFilePath();
        }
        if (job->files.isEmpty()) {
          return result->success(QVariantMap{{QStringLiteral("status"), QStringLiteral("unavailable")},
                                             {QStringLiteral("saved_paths"), QVariantList{}}});
        }
        QWidget* view = registrar->view();
        job->parent = view ? view->window() : nullptr;
        job->result = result;
        qvshare::askNext(job);
      });
}
