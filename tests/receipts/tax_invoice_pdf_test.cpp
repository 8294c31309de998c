// The exported files, read back: the PDF's text through pdftotext, its fonts
// through pdffonts, its pages; the PNG's size; the PDF's text layer alone.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/currency_helper.h"
#include "core/thai_baht_text_helper.h"
#include "net/file_download_helper.h"
#include "receipts/tax_invoice_export.h"
#include "receipts/tax_invoice_pdf_text.h"
#include "receipts/tax_invoice_vat.h"
#include "receipts/widgets/tax_invoice_a4_dialog.h"
#include "support/test_support.h"

using namespace qv::receipts;

namespace {

// Exports tax invoices and reads the files back with command-line PDF tools and QImage, so the
// checks fall on what a reader of the file gets. Receipts come from receiptWith() and go either
// straight into taxInvoicePdf() or through the A4 dialog, whose saving Environment redirects into
// a temporary folder. The PdfTextLayer tests leave the invoice out: paintTexts() draws plain pages
// and records their texts, and withActualText() puts the two together. pdftotext, pdffonts,
// pdfinfo and pdftoppm must be on the PATH.
QString fontsDir() { return qvtest::sourceDir() + "/app/assets/fonts"; }

// Blocks for up to 30 seconds. A program that cannot start or does not finish in time fails the
// expectation, and the caller still gets whatever standard output there was, possibly none.
QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Line i costs 10 x i, so five lines make 10 + 20 + 30 + 40 + 50 = 150. The cancelled line of 999
// is added last and kept out of the total, so it shows at once if it is counted or printed. With 0
// lines only the cancelled one remains.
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
  // The VAT is put on top of the total: 150 becomes 160.50, the figure the first test expects.
  return TaxInvoiceVat::completed(receipt, {true, "excluded"});
}

BuyerTaxInfo buyer() {
  BuyerTaxInfo b;
  b.name = "บริษัท ผู้ซื้อ จำกัด";
  b.taxId = "0105550000009";
  return b;
}

// While one of these lives, exports land in its own folder and use the bundled fonts. Only one may
// live at a time, because the settings are global, and it must not be copied, because the lambdas
// hold its address.
struct Environment {
  QTemporaryDir dir;
  qv::SaveOrShareEnvironment env;
  Environment() {
    env.downloadsDir = [this] { return dir.path(); };
    env.tempDir = [this] { return dir.path(); };
    // Reports success without starting any program, so an export never waits on the desktop.
    env.run = [](QString, QStringList) -> QCoro::Task<bool> { co_return true; };
    qv::setSaveOrShareEnvironment(&env);
    setInvoiceFontFolders({fontsDir()});
  }
  ~Environment() {
    // The global setting points into this object, so it has to be reset before the members go
    // away.
    qv::setSaveOrShareEnvironment(nullptr);
    setInvoiceFontFolders({});
  }
};

// Pages of texts drawn as the invoice draws them (word-wrapped boxes, the
// two faces), as Qt writes the PDF, with the items each page drew.
struct PaintedPdf {
  // The finished file and, page by page, the texts recorded for it; withActualText() takes the two
  // together and they must match.
  QByteArray pdf;
  QList<QList<pdf_text::DrawnText>> texts;
};

// Each inner list is one page. Its texts stand in boxes 180 wide, one every 60 points, in the
// regular and the bold face by turns.
PaintedPdf paintTexts(const QList<QStringList>& pages) {
  const InvoiceFaces faces = loadInvoiceFaces({fontsDir()});
  PaintedPdf out;
  QBuffer buffer(&out.pdf);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  // At 72 dots an inch one unit is one point, so the coordinates below are points on the A4 page.
  writer.setResolution(72);
  writer.setPageLayout(
      QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
  QPainter painter(&writer);
  for (int p = 0; p < pages.size(); ++p) {
    // The writer starts with a page already open, so a new one is asked for only between pages.
    if (p > 0) writer.newPage();
    // The same lambda draws the page and is run again for the recording, so texts, order and
    // positions cannot drift apart.
    const auto paint = [&](QPainter& on) {
      for (int i = 0; i < pages[p].size(); ++i) {
        QFont f(i % 2 ? faces.boldFamily : faces.regularFamily);
        f.setPointSizeF(11);
        f.setHintingPreference(QFont::PreferNoHinting);
        on.setFont(f);
        on.drawText(QRectF(40, 40 + 60 * i, 180, 60), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, pages[p][i]);
      }
    };
    paint(painter);
    out.texts << pdf_text::recordText(writer, paint);
  }
  // Ending the painter completes the file; until then the bytes in the buffer are not a whole PDF.
  painter.end();
  return out;
}

// Gives one image for each page at 96 dots an inch. pdftoppm numbers its files, so sorting by name
// gives the page order. The images are loaded before the temporary folder is removed on return.
QList<QImage> rendered(const QByteArray& pdf) {
  QTemporaryDir dir;
  QFile f(dir.filePath("p.pdf"));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(pdf);
  f.close();
  run("pdftoppm", {"-r", "96", "-png", f.fileName(), dir.filePath("p")});
  QList<QImage> out;
  for (const QString& png : QDir(dir.path()).entryList({"p-*.png"}, QDir::Files, QDir::Name))
    out << QImage(dir.filePath(png));
  return out;
}

// The page number counts from 1 and serves as both first and last page, so text of other pages
// cannot slip in. Runs of blanks and line breaks become one blank.
QString pdfText(const QByteArray& pdf, int page) {
  QTemporaryDir dir;
  QFile f(dir.filePath("t.pdf"));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(pdf);
  f.close();
  const QString n = QString::number(page);
  return run("pdftotext", {"-f", n, "-l", n, f.fileName(), "-"}).replace(QRegularExpression("\\s+"), " ");
}

// pdftotext joins what it reads; compare without blanks and line breaks.
QString squeezed(QString s) { return s.remove(QRegularExpression("\\s")); }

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

  // The layout option pads columns with blanks, so both this text and the wanted ones are compared
  // with all blanks removed.
  const QString text = squeezed(run("pdftotext", {"-layout", path, "-"}));
  const A4VatBreakdown vat = content.getVatBreakdown();
  // 150 for the five lines plus 7%, which is 10.50. The cancelled 999 would raise it if it were
  // counted.
  EXPECT_DOUBLE_EQ(vat.total, 160.5);
  for (const QString& want :
       {QString("ใบเสร็จรับเงิน / ใบกำกับภาษี"), QString("0105556000001"), QString("0105550000009"), QString("INV-R42"),
        QString("สินค้าทดสอบ 1"), QString("สินค้าทดสอบ 5"), CurrencyHelper::format(vat.total),
        CurrencyHelper::format(vat.vatAmount), ThaiBahtTextHelper::toThaiBaht(vat.total)})
    EXPECT_TRUE(text.contains(squeezed(want))) << want.toStdString();
  EXPECT_FALSE(text.contains(squeezed("รายการที่ยกเลิก")));

  const QString fonts = run("pdffonts", {path});
  EXPECT_TRUE(fonts.contains("Sarabun")) << fonts.toStdString();
  // The first two lines are the table's heading and its rule.
  for (const QString& line : fonts.split('\n').mid(2)) {
    if (line.trimmed().isEmpty()) continue;
    const QStringList cols = line.split(' ', Qt::SkipEmptyParts);
    ASSERT_GE(cols.size(), 5);
    // Counted from the end, because a font's type can hold blanks and shift the columns on the
    // left. The last five are emb, sub, uni and the two numbers of the object ID.
    EXPECT_EQ(cols[cols.size() - 5], "yes") << line.toStdString();  // emb
  }
  // The page size is accepted with decimals or rounded to whole points.
  EXPECT_TRUE(run("pdfinfo", {path}).contains("595.28 x 841.89") || run("pdfinfo", {path}).contains("595 x 842"));
}

// Every text of an exported page as written, Thai clusters included: the
// raised and shifted tone marks, SARA AM, marks stacked on a vowel. pdftotext
// is asked for its plain reading order; only runs of blanks are folded.
TEST(TaxInvoicePdf, ReadBackGivesEveryTextAsWritten) {
  // Declared first, so the export folder and the fonts are in place before the dialog is made.
  Environment env;
  QVariantMap receipt = receiptWith(0);
  receipt["brand_name"] = "ร้านน้ำปั่นพี่ต้อม";
  receipt["address"] = "12 ถ.ปั๊มน้ำ ต.ท่าช้าง";
  receipt["items"] = QVariantList{
      QVariantMap{{"product_name", "ก๋วยเตี๋ยวต้มยำน้ำข้น"}, {"quantity", 2}, {"price", 65}},
      QVariantMap{{"product_name", "ชาไทยเย็นใส่นม"}, {"quantity", 1}, {"price", 45}},
      QVariantMap{{"product_name", "ปั๊มลมมือถือ"}, {"quantity", 1}, {"price", 1290}},
      QVariantMap{{"product_name", "น้ำแข็งที่เลิกขาย"}, {"quantity", 1}, {"price", 7}, {"status", "cancelled"}}};
  // 2 x 65 + 45 + 1290 = 1465; the cancelled line of 7 is left out. The VAT step runs again below
  // because receiptWith(0) ran it on a total of 0.
  receipt["total_amount"] = 1465;
  receipt = TaxInvoiceVat::completed(receipt, {true, "excluded"});
  BuyerTaxInfo b = buyer();
  b.address = "88 ซอยร่วมฤดี แขวงลุมพินี";
  b.phone = "021234567";
  // The dialog has no parent, so the test deletes it, and only after the export has been awaited,
  // since that task works on the dialog.
  auto* dialog = new TaxInvoiceA4Dialog("", b, receipt);
  dialog->show();
  qvtest::await(dialog->exportAsPdf(dialog->pages()));
  delete dialog;
  const QString path = env.dir.filePath("TaxInvoice_INV-R42.pdf");
  ASSERT_TRUE(QFile::exists(path));

  const auto folded = [](QString s) { return s.replace(QRegularExpression("\\s+"), " "); };
  const QString text = folded(run("pdftotext", {path, "-"}));
  const TaxInvoiceContent content(receipt);
  const A4VatBreakdown vat = content.getVatBreakdown();
  // The first member names the case in a failure message, where a Thai text alone would be hard to
  // place.
  const struct {
    const char* what;
    QString written;
  } cases[] = {
      {"title", "ใบเสร็จรับเงิน / ใบกำกับภาษี"},
      {"seller", "ร้านน้ำปั่นพี่ต้อม"},
      {"seller tax id", "เลขประจำตัวผู้เสียภาษี / Tax ID: 0105556000001"},
      {"seller branch", "สาขา / Branch: สำนักงานใหญ่ (Head Office)"},
      {"seller address", "ที่อยู่ / Address: 12 ถ.ปั๊มน้ำ ต.ท่าช้าง"},
      {"buyer", "ชื่อ: บริษัท ผู้ซื้อ จำกัด"},
      {"buyer tax line", "เลขผู้เสียภาษี: 0105550000009 (สำนักงานใหญ่)"},
      {"buyer address", "ที่อยู่: 88 ซอยร่วมฤดี แขวงลุมพินี"},
      {"buyer contact", "ติดต่อ: 021234567"},
      {"payment", "ชำระโดย / Payment:"},
      {"column heads", "ลำดับ No."},
      {"line 1", "ก๋วยเตี๋ยวต้มยำน้ำข้น"},
      {"line 2", "ชาไทยเย็นใส่นม"},
      {"line 3", "ปั๊มลมมือถือ"},
      {"line 3 price", CurrencyHelper::format(1290)},
      {"grand total", "จำนวนเงินรวมทั้งสิ้น (Grand Total):"},
      {"grand total value", CurrencyHelper::format(vat.total)},
      {"baht words heading", "จำนวนเงินตัวอักษร (Baht in Words):"},
      {"baht words", ThaiBahtTextHelper::toThaiBaht(vat.total)},
      {"remark", "หมายเหตุ / Remark: ขอบคุณที่ใช้บริการ"},
      {"signature", "ผู้รับมอบอำนาจ / Authorized Signature"},
      {"footer", "เอกสารนี้ออกโดยระบบขายหน้าร้าน POS Quorvane • หน้า 1/1 • วันที่พิมพ์"},
      // The hard clusters alone: SARA AM, a tone mark raised over SARA II,
      // MAI TRI over MAI HAN-AKAT, MAI THO over NO NU before SARA AM.
      {"sara am", "ชำระ"},
      {"raised tone mark", "ที่"},
      {"stacked marks", "ปั๊ม"},
      {"tone mark and sara am", "น้ำ"},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(text.contains(folded(c.written))) << c.what << ": " << c.written.toStdString();
  // Once in the seller's block and once in the buyer's. A contains check would pass with only one
  // of them read back correctly.
  EXPECT_EQ(text.count("ที่อยู่"), 2) << text.toStdString();
  EXPECT_FALSE(text.contains("น้ำแข็งที่เลิกขาย"));
  // SARA AM is never read as its two drawn parts.
  EXPECT_FALSE(text.contains(QString::fromUtf8("\u0E4D\u0E32"))) << text.toStdString();
}

// The face has to follow from the folder given, even when an earlier test in the process has
// already loaded Sarabun. A folder with neither family is an error, not a silent fall back to a
// system font.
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
    // A fresh folder for each case: the file name is the same every time, so a file from the case
    // before could otherwise pass for this one.
    Environment env;
    auto* dialog = new TaxInvoiceA4Dialog("", buyer(), receiptWith(c.lines));
    dialog->show();
    ASSERT_EQ(dialog->pages().size(), c.pages);
    qvtest::await(dialog->exportAsPdf(dialog->pages()));
    const QString path = env.dir.filePath("TaxInvoice_INV-R42.pdf");
    ASSERT_TRUE(QFile::exists(path)) << c.lines;
    // The newline in the pattern ends the number, so an expected 1 does not match a count such as
    // 10.
    EXPECT_TRUE(run("pdfinfo", {path}).contains(QRegularExpression(QString("Pages:\\s+%1\\n").arg(c.pages))));
    const QString text = squeezed(run("pdftotext", {path, "-"}));
    // The highest numbered line is looked for, so pages lost at the end would show.
    EXPECT_TRUE(text.contains(squeezed(QString("สินค้าทดสอบ %1").arg(c.lines))));
    EXPECT_FALSE(dialog->isExporting());
    delete dialog;
  }
}

TEST(TaxInvoicePng, PageOnScreenAtThreeTimes) {
  Environment env;
  auto* dialog = new TaxInvoiceA4Dialog("", buyer(), receiptWith(25));
  dialog->show();
  // The index counts from 0, so 1 is the second page, which the title and the file name give as 2.
  dialog->setCurrentPageIndex(1);
  EXPECT_EQ(dialog->findChild<QLabel*>("title")->text(), "ตัวอย่างใบกำกับภาษี (หน้า 2/3)");
  EXPECT_EQ(dialog->findChild<QPushButton*>("pdfButton")->text(), "แชร์ PDF (3น.)");
  qvtest::await(dialog->exportAsImage(1, 3));
  const QImage png(env.dir.filePath("TaxInvoice_INV-R42_page2.png"));
  // Three times the A4 page of 595 x 842: 1785 x 2526.
  EXPECT_EQ(png.size(), QSize(1785, 2526));
  EXPECT_EQ(invoice_files::pngDoneMessage(1, 3), "บันทึกรูปภาพใบกำกับภาษี (หน้า 2/3) เรียบร้อยแล้ว");
  // An invoice of a single page leaves the page number out of the message.
  EXPECT_EQ(invoice_files::pngDoneMessage(0, 1), "บันทึกรูปภาพใบกำกับภาษี เรียบร้อยแล้ว");
  // The slash and the blank both become underscores, so the invoice number cannot add a folder to
  // the path.
  EXPECT_EQ(invoice_files::pdfFileName("INV-AB/12 3"), "TaxInvoice_INV-AB_12_3.pdf");
  qvtest::grab(dialog, "tax_invoice_a4_page2");
  delete dialog;
}

// The text layer on its own: each page reads back with its own texts as
// written (a box that wraps reads as its lines, so blanks are left out of
// the comparison there), a line break drawn is not a character, and the
// pages render exactly as Qt drew them.
TEST(PdfTextLayer, PagesReadBackAsWrittenAndRenderAsDrawn) {
  // The first page holds the awkward cases, a line break inside a text and a text too long for its
  // box. The second has short texts that stay on one line, Latin letter pairs that fonts may join
  // among them.
  const QList<QStringList> pages{
      {"ที่อยู่: 99/1 ถนนพระรามที่สี่", "ปั๊มน้ำมันบางจาก", "ลำดับ\nNo.", "ก๋วยเตี๋ยวเรือน้ำตกหมูตุ๋น และข้าวมันไก่ต้มซีอิ๊วน้ำจิ้มสามรส"},
      {"น้ำแข็งใส่ถ้วย", "Office fine ffi (VAT 7%)"}};
  const PaintedPdf painted = paintTexts(pages);
  const QByteArray withText = pdf_text::withActualText(painted.pdf, painted.texts);

  const QString first = pdfText(withText, 1);
  const QString second = pdfText(withText, 2);
  for (const QString& want : pages[0]) EXPECT_TRUE(squeezed(first).contains(squeezed(want))) << want.toStdString();
  // No wrapping here, so the blanks inside the texts have to come back as well.
  for (const QString& want : pages[1]) EXPECT_TRUE(second.contains(want)) << want.toStdString();
  // This word is drawn on the second page only, so finding it here would mean that texts went to
  // the wrong page.
  EXPECT_FALSE(first.contains("น้ำแข็ง"));
  // Qt lays out a newline as this separator character, which must not reach the text that is read
  // back.
  EXPECT_FALSE(first.contains(QChar::LineSeparator));

  const QList<QImage> before = rendered(painted.pdf);
  const QList<QImage> after = rendered(withText);
  ASSERT_EQ(before.size(), 2);
  ASSERT_EQ(after.size(), 2);
  // Compared pixel by pixel: the added text may change what is read but nothing that is seen. The
  // size checks above guard the indexing.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(before[i] == after[i]) << "page " << i + 1;
}

// Texts that are not those of the file are refused rather than put on the
// wrong glyphs.
TEST(PdfTextLayer, RefusesTextsThatAreNotThoseOfThePages) {
  const PaintedPdf painted = paintTexts({{"ที่อยู่", "น้ำ"}, {"ปั๊ม"}});
  // The unchanged texts are accepted, so each refusal below comes from the one change made.
  ASSERT_NO_THROW(pdf_text::withActualText(painted.pdf, painted.texts));
  // Works on a copy, so every case starts from the texts as recorded.
  const auto changed = [&](auto change) {
    QList<QList<pdf_text::DrawnText>> texts = painted.texts;
    change(texts);
    return texts;
  };
  const struct {
    const char* what;
    QByteArray pdf;
    QList<QList<pdf_text::DrawnText>> texts;
  } cases[] = {
      {"an item fewer", painted.pdf, changed([](auto& t) { t[0].removeLast(); })},
      {"an item more", painted.pdf, changed([](auto& t) {
         // Added to the second page, at a place where nothing was drawn.
         t[1].append({QPointF(40, 300), "เกิน"});
       })},
      {"an item elsewhere", painted.pdf, changed([](auto& t) { t[0][1].origin += QPointF(0, 30); })},
      {"a page fewer", painted.pdf, changed([](auto& t) { t.removeLast(); })},
      {"no PDF", "ที่อยู่", painted.texts},
      {"a cut file", painted.pdf.left(painted.pdf.size() / 2), painted.texts},
  };
  // Each case breaks one thing: the number of items, a position (30 points lower), the number of
  // pages, or the file itself, which is either no PDF or cut in half and so without its end.
  for (const auto& c : cases) EXPECT_THROW(pdf_text::withActualText(c.pdf, c.texts), std::runtime_error) << c.what;
}
