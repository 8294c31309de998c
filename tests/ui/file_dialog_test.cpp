// The picture dialog as the editors open it: the file-selector plug-in's
// dialog, read back whole for any English left in it, and the folder it
// opens in, first and after a pick.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <gtest/gtest.h>

#include "file_selector/file_dialog_observer.h"
#include "file_selector/file_selector_plugin.h"
#include "quorvane/engine.h"
#include "support/test_support.h"
#include "ui/toolkit_thai.h"
#include "ui/widgets/image_cropper_helper.h"

using qv::ui::ImageCropperHelper;
using qv::ui::ImageSource;

namespace {

void registerFileSelector() {
  static quorvane::PluginRegistrar registrar(QStringLiteral("FileSelectorPlugin"));
  static const bool once = [] {
    FileSelectorPluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&registrar));
    return true;
  }();
  (void)once;
}

// Every text the dialog shows a person: title, labels, buttons and their
// tips, the context menu, the column heads, the side bar's first place,
// the type filter without its patterns, and the type of each entry.
QStringList shownTexts(QFileDialog* fd) {
  QStringList texts{fd->windowTitle()};
  for (QLabel* l : fd->findChildren<QLabel*>())
    if (l->isVisibleTo(fd)) texts << l->text();
  for (QAbstractButton* b : fd->findChildren<QAbstractButton*>()) {
    if (!b->isVisibleTo(fd)) continue;
    texts << b->text() << b->toolTip();
  }
  for (QAction* a : fd->findChildren<QAction*>()) texts << a->text();
  static const QRegularExpression patterns(QStringLiteral("\\(\\*[^)]*\\)"));
  for (QComboBox* c : fd->findChildren<QComboBox*>(QStringLiteral("fileTypeCombo")))
    for (int i = 0; i < c->count(); ++i) texts << c->itemText(i).remove(patterns);
  if (auto* tree = fd->findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QAbstractItemModel* m = tree->model();
    for (int c = 0; c < m->columnCount(tree->rootIndex()); ++c) texts << m->headerData(c, Qt::Horizontal).toString();
    for (int r = 0; r < m->rowCount(tree->rootIndex()); ++r)
      for (int c : {2, 3}) texts << m->index(r, c, tree->rootIndex()).data().toString();
  }
  if (auto* side = fd->findChild<QListView*>(QStringLiteral("sidebar")))
    texts << side->model()->index(0, 0).data().toString();
  texts.removeAll(QString());
  return texts;
}

// Texts with a Latin letter in them (a file's extension, as "PNG", aside).
QStringList english(const QStringList& texts) {
  static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
  static const QRegularExpression extension(QStringLiteral("\\b(PNG|JPG)\\b"));
  QStringList out;
  for (QString t : texts)
    if (t.remove(extension).contains(latin)) out << t;
  return out;
}

TEST(PictureFileDialog, SpeaksThaiAndOpensInPicturesThenWhereTheLastPictureWasPicked) {
  registerFileSelector();
  ImageCropperHelper::forgetPictureFolder();
  QWidget window;
  window.resize(900, 700);
  window.show();

  // Without a Pictures folder the dialog opens at home; with one, there.
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  ASSERT_FALSE(pictures.isEmpty());
  QDir(pictures).removeRecursively();
  EXPECT_EQ(ImageCropperHelper::pictureStartFolder(), QDir::homePath());
  ASSERT_TRUE(QDir().mkpath(pictures + "/ร้าน"));
  {
    QFile f(pictures + "/menu.png");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not really a picture");
  }
  QTemporaryDir receipts;
  const QString receipt = receipts.filePath("receipt.jpg");
  {
    QFile f(receipt);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a supplier's receipt");
  }

  QString openedIn;
  QStringList texts;
  bool cancel = false;
  qvfileselector::setDialogObserverForTesting([&](QFileDialog* fd) {
    openedIn = fd->directory().absolutePath();
    auto* tree = fd->findChild<QTreeView*>(QStringLiteral("treeView"));
    fd->setViewMode(QFileDialog::Detail);
    // The folder's entries are read in the background.
    ASSERT_TRUE(tree);
    ASSERT_TRUE(qvtest::waitUntil([&] { return tree->model()->rowCount(tree->rootIndex()) >= 2; }));
    texts = shownTexts(fd);
    QTimer::singleShot(0, fd, [fd, receipt, cancel] {
      if (cancel) return fd->reject();
      // The receipt's path typed into the name field, as a person may.
      fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(receipt);
      static_cast<QDialog*>(fd)->accept();
    });
  });

  EXPECT_EQ(qvtest::await(ImageCropperHelper::pickImage(&window, ImageSource::Gallery)), receipt);
  EXPECT_EQ(openedIn, QDir(pictures).absolutePath());
  EXPECT_EQ(english(texts), QStringList{}) << texts.join(" | ").toStdString();
  // Dates as the screens write them: Thai month, Buddhist-era year.
  const QDateTime made = QFileInfo(pictures + "/menu.png").lastModified();
  static const QStringList months{"ม.ค.", "ก.พ.", "มี.ค.", "เม.ย.", "พ.ค.", "มิ.ย.",
                                  "ก.ค.", "ส.ค.", "ก.ย.", "ต.ค.",  "พ.ย.", "ธ.ค."};
  EXPECT_TRUE(texts.contains(QStringLiteral("%1 %2 %3 %4")
                                 .arg(made.date().day())
                                 .arg(months.at(made.date().month() - 1))
                                 .arg(made.date().year() + 543)
                                 .arg(made.time().toString("HH:mm"))))
      << texts.join(" | ").toStdString();
  for (const char* thai : {"ค้นหาใน:", "ชื่อไฟล์:", "ชนิดไฟล์:", "เปิด", "ยกเลิก", "ชื่อ", "ขนาด", "ชนิด", "วันที่แก้ไข", "เครื่องนี้",
                           "โฟลเดอร์", "ไฟล์ PNG", "รูปภาพ "})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(thai))) << thai;

  // The next dialog opens where the receipt was picked, and a cancelled
  // one leaves that folder as the next start.
  cancel = true;
  texts.clear();
  {
    QFile f(receipts.filePath("other.png"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QDir(receipts.path()).mkpath("sub");
  EXPECT_FALSE(qvtest::await(ImageCropperHelper::pickImage(&window, ImageSource::Gallery)));
  EXPECT_EQ(openedIn, QDir(receipts.path()).absolutePath());
  EXPECT_EQ(ImageCropperHelper::pictureStartFolder(), QDir(receipts.path()).absolutePath());

  qvfileselector::setDialogObserverForTesting(nullptr);
  ImageCropperHelper::forgetPictureFolder();
  QDir(pictures).removeRecursively();
}

}  // namespace
