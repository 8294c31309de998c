// The exported files, read back: the PDF's text through pdftotext, its fonts
// through pdffonts, its pages; the PNG's size.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/currency_helper.h"
#include "core/thai_baht_text_helper.h"
#include "net/file_download_helper.h"
#include "receipts/tax_invoice_export.h"
#include "receipts/tax_invoice_vat.h"
#include "receipts/widgets/tax_invoice_a4_dialog.h"
#include "support/test_support.h"

using namespace qv::receipts;

namespace {

QString fontsDir() { return qvtest::sourceDir() + "/app/assets/fonts"; }

QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

QVariantMap receiptWith(int lines) {
  QVariantList items;
  for (int i = 1; i <= lines; ++i)
    items << QVariantMap{{"product_name", QString("สินค้าทดสอบ %1").arg(i)}, {"quantity", 1}, {"price", 10 * i}};
  items << QVariantMap{{"product_name", "รายการที่ยกเลิก"}, {"price", 999}, {"status", "cancelled"}};
  double total = 0;
  for (int i = 1; i <= lines; ++i) total += 10 * i;
  const QVariantMap receipt{{"receipt_no", "R42"},
                            {"items", items},
                            {"total_amount", total},
                            {"brand_name", "ร้านทดสอบ"},
                            {"tax_id", "0105556000001"}};
  return TaxInvoiceVat::completed(receipt, {true, "excluded"});
}

BuyerTaxInfo buyer() {
  BuyerTaxInfo b;
  b.name = "บริษัท ผู้ซื้อ จำกัด";
  b.taxId = "0105550000009";
  return b;
}

struct Environment {
  QTemporaryDir dir;
  qv::SaveOrShareEnvironment env;
  Environment() {
    env.downloadsDir = [this] { return dir.path(); };
    env.tempDir = [this] { return dir.path(); };
    env.run = [](QString, QStringList) -> QCoro::Task<bool> { co_return true; };
    qv::setSaveOrShareEnvironment(&env);
    setInvoiceFontFolders({fontsDir()});
  }
  ~Environment() {
    qv::setSaveOrShareEnvironment(nullptr);
    setInvoiceFontFolders({});
  }
};

// pdftotext joins what it reads; compare without blanks and line breaks.
// It also reads a SARA AM as its two drawn parts (NIKHAHIT, SARA AA) and
// loses a tone mark the font draws in its raised form (that glyph has no
// character of its own), so both sides are compared without tone marks.
QString squeezed(QString s) {
  s.remove(QRegularExpression("\\s"));
  s.replace(QString::fromUtf8("\u0E4D\u0E32"), QString::fromUtf8("\u0E33"));
  s.remove(QRegularExpression(QString::fromUtf8("[\u0E48-\u0E4B]")));
  return s;
}

}  // namespace

TEST(TaxInvoicePdf, ReadBackHoldsTitleIdsLinesTotalsAndWords) {
  QTemporaryDir dir;
  const TaxInvoiceContent content(receiptWith(5));
  const InvoiceFaces faces = loadInvoiceFaces({fontsDir()});
  EXPECT_EQ(faces.regularFamily, "Sarabun");
  const QByteArray pdf = taxInvoicePdf(content, buyer(), TaxInvoiceContent::paginateItems(content.getItems()), faces);
  const QString path = dir.filePath("a.pdf");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(pdf);
  f.close();

  const QString text = squeezed(run("pdftotext", {"-layout", path, "-"}));
  const A4VatBreakdown vat = content.getVatBreakdown();
  EXPECT_DOUBLE_EQ(vat.total, 160.5);
  for (const QString& want :
       {QString("ใบเสร็จรับเงิน / ใบกำกับภาษี"), QString("0105556000001"), QString("0105550000009"), QString("INV-R42"),
        QString("สินค้าทดสอบ 1"), QString("สินค้าทดสอบ 5"), CurrencyHelper::format(vat.total),
        CurrencyHelper::format(vat.vatAmount), ThaiBahtTextHelper::toThaiBaht(vat.total)})
    EXPECT_TRUE(text.contains(squeezed(want))) << want.toStdString();
  EXPECT_FALSE(text.contains(squeezed("รายการที่ยกเลิก")));

  const QString fonts = run("pdffonts", {path});
  EXPECT_TRUE(fonts.contains("Sarabun")) << fonts.toStdString();
  for (const QString& line : fonts.split('\n').mid(2)) {
    if (line.trimmed().isEmpty()) continue;
    const QStringList cols = line.split(' ', Qt::SkipEmptyParts);
    ASSERT_GE(cols.size(), 5);
    EXPECT_EQ(cols[cols.size() - 5], "yes") << line.toStdString();  // emb
  }
  EXPECT_TRUE(run("pdfinfo", {path}).contains("595.28 x 841.89") || run("pdfinfo", {path}).contains("595 x 842"));
}

TEST(TaxInvoicePdf, KanitWhenSarabunIsMissing) {
  QTemporaryDir dir;
  for (const char* f : {"Kanit_400Regular.ttf", "Kanit_700Bold.ttf"})
    ASSERT_TRUE(QFile::copy(fontsDir() + "/" + f, dir.filePath(f)));
  const InvoiceFaces faces = loadInvoiceFaces({dir.path()});
  EXPECT_EQ(faces.regularFamily, "Kanit");
  QTemporaryDir empty;
  EXPECT_THROW(loadInvoiceFaces({empty.path()}), TaxInvoiceExportError);
}

TEST(TaxInvoicePdf, DialogExportsOnePdfPageEachInvoicePage) {
  struct Case {
    int lines;
    int pages;
  } cases[] = {{.lines = 5, .pages = 1}, {.lines = 20, .pages = 3}, {.lines = 60, .pages = 7}};
  for (const Case& c : cases) {
    Environment env;
    auto* dialog = new TaxInvoiceA4Dialog("", buyer(), receiptWith(c.lines));
    dialog->show();
    ASSERT_EQ(dialog->pages().size(), c.pages);
    qvtest::await(dialog->exportAsPdf(dialog->pages()));
    const QString path = env.dir.filePath("TaxInvoice_INV-R42.pdf");
    ASSERT_TRUE(QFile::exists(path)) << c.lines;
    EXPECT_TRUE(run("pdfinfo", {path}).contains(QRegularExpression(QString("Pages:\\s+%1\\n").arg(c.pages))));
    const QString text = squeezed(run("pdftotext", {path, "-"}));
    EXPECT_TRUE(text.contains(squeezed(QString("สินค้าทดสอบ %1").arg(c.lines))));
    EXPECT_FALSE(dialog->isExporting());
    delete dialog;
  }
}

TEST(TaxInvoicePng, PageOnScreenAtThreeTimes) {
  Environment env;
  auto* dialog = new TaxInvoiceA4Dialog("", buyer(), receiptWith(25));
  dialog->show();
  dialog->setCurrentPageIndex(1);
  EXPECT_EQ(dialog->findChild<QLabel*>("title")->text(), "ตัวอย่างใบกำกับภาษี (หน้า 2/3)");
  EXPECT_EQ(dialog->findChild<QPushButton*>("pdfButton")->text(), "แชร์ PDF (3น.)");
  qvtest::await(dialog->exportAsImage(1, 3));
  const QImage png(env.dir.filePath("TaxInvoice_INV-R42_page2.png"));
  EXPECT_EQ(png.size(), QSize(1785, 2526));
  EXPECT_EQ(invoice_files::pngDoneMessage(1, 3), "บันทึกรูปภาพใบกำกับภาษี (หน้า 2/3) เรียบร้อยแล้ว");
  EXPECT_EQ(invoice_files::pngDoneMessage(0, 1), "บันทึกรูปภาพใบกำกับภาษี เรียบร้อยแล้ว");
  EXPECT_EQ(invoice_files::pdfFileName("INV-AB/12 3"), "TaxInvoice_INV-AB_12_3.pdf");
  qvtest::grab(dialog, "tax_invoice_a4_page2");
  delete dialog;
}
