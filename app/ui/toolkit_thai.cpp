/*
 * Gives the toolkit Thai wording for its own texts. On the first request a fixed table of rows
 * becomes a hash keyed by context and source text, and each later request is one lookup in it. A
 * pair the table lacks gives a null string, on which Qt asks the next installed translator and at
 * last shows the source text. Installing parents one translator to the application object, which
 * then owns it.
 */
#include "ui/toolkit_thai.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>

namespace qv::ui {

namespace {

// Context and source must match the toolkit's request exactly, down to "&", line breaks and the
// trailing space of "Show ", or the row is never found. Markers such as %1 are filled in after
// translation, so the Thai text has to keep them.
struct ToolkitText {
  const char* context;
  const char* source;
  const char* thai;
};

// Context and source text as the toolkit asks for them (a "&" marks a
// mnemonic, which the Thai texts do without).
constexpr ToolkitText kToolkitThai[] = {
    {"QFileDialog", "Look in:", "ค้นหาใน:"},
    {"QFileDialog", "Back", "ย้อนกลับ"},
    {"QFileDialog", "Go back", "ย้อนกลับ"},
    {"QFileDialog", "Forward", "ไปข้างหน้า"},
    {"QFileDialog", "Go forward", "ไปข้างหน้า"},
    {"QFileDialog", "Parent Directory", "โฟลเดอร์ระดับบน"},
    {"QFileDialog", "Go to the parent directory", "ไปยังโฟลเดอร์ระดับบน"},
    {"QFileDialog", "Create New Folder", "สร้างโฟลเดอร์ใหม่"},
    {"QFileDialog", "Create a New Folder", "สร้างโฟลเดอร์ใหม่"},
    {"QFileDialog", "List View", "มุมมองรายการ"},
    {"QFileDialog", "Change to list view mode", "แสดงเป็นรายการ"},
    {"QFileDialog", "Detail View", "มุมมองรายละเอียด"},
    {"QFileDialog", "Change to detail view mode", "แสดงพร้อมรายละเอียด"},
    {"QFileDialog", "Sidebar", "แถบตำแหน่ง"},
    {"QFileDialog", "List of places and bookmarks", "รายการตำแหน่งและที่คั่นไว้"},
    {"QFileDialog", "Files", "ไฟล์"},
    {"QFileDialog", "Files of type:", "ชนิดไฟล์:"},
    {"QFileDialog", "Find Directory", "เลือกโฟลเดอร์"},
    {"QFileDialog", "Open", "เปิดไฟล์"},
    {"QFileDialog", "Save As", "บันทึกเป็น"},
    {"QFileDialog", "Directory:", "โฟลเดอร์:"},
    {"QFileDialog", "File &name:", "ชื่อไฟล์:"},
    {"QFileDialog", "&Open", "เปิด"},
    {"QFileDialog", "&Choose", "เลือก"},
    {"QFileDialog", "&Save", "บันทึก"},
    {"QFileDialog", "All Files (*)", "ทุกไฟล์ (*)"},
    {"QFileDialog", "Show ", "แสดง "},
    {"QFileDialog", "&Rename", "เปลี่ยนชื่อ"},
    {"QFileDialog", "&Delete", "ลบ"},
    {"QFileDialog", "Show &hidden files", "แสดงไฟล์ที่ซ่อนไว้"},
    {"QFileDialog", "&New Folder", "โฟลเดอร์ใหม่"},
    {"QFileDialog", "New Folder", "โฟลเดอร์ใหม่"},
    {"QFileDialog", "Directories", "โฟลเดอร์"},
    {"QFileDialog", "Delete", "ลบ"},
    {"QFileDialog", "Remove", "นำออก"},
    {"QFileDialog", "Recent Places", "ตำแหน่งล่าสุด"},
    {"QFileDialog", "My Computer", "เครื่องนี้"},
    {"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
     "%1\nไม่พบโฟลเดอร์นี้\nกรุณาตรวจสอบชื่อโฟลเดอร์อีกครั้ง"},
    {"QFileDialog", "%1 already exists.\nDo you want to replace it?", "มีไฟล์ %1 อยู่แล้ว\nต้องการแทนที่หรือไม่?"},
    {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.",
     "%1\nไม่พบไฟล์นี้\nกรุณาตรวจสอบชื่อไฟล์อีกครั้ง"},
    {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?",
     "'%1' ถูกป้องกันการแก้ไข\nต้องการลบหรือไม่?"},
    {"QFileDialog", "Are you sure you want to delete '%1'?", "ต้องการลบ '%1' ใช่หรือไม่?"},
    {"QFileDialog", "Could not delete directory.", "ลบโฟลเดอร์ไม่ได้"},
    {"QFileSystemModel", "Name", "ชื่อ"},
    {"QFileSystemModel", "Size", "ขนาด"},
    {"QFileSystemModel", "Type", "ชนิด"},
    {"QFileSystemModel", "Kind", "ชนิด"},
    {"QFileSystemModel", "Date Modified", "วันที่แก้ไข"},
    {"QFileSystemModel", "Computer", "เครื่องนี้"},
    {"QFileSystemModel", "My Computer", "เครื่องนี้"},
    {"QAbstractFileIconProvider", "Drive", "ไดรฟ์"},
    {"QAbstractFileIconProvider", "Folder", "โฟลเดอร์"},
    {"QAbstractFileIconProvider", "Unknown", "ไม่ทราบชนิด"},
    {"QPlatformTheme", "OK", "ตกลง"},
    {"QPlatformTheme", "Cancel", "ยกเลิก"},
    {"QPlatformTheme", "Open", "เปิด"},
    {"QPlatformTheme", "Save", "บันทึก"},
    {"QPlatformTheme", "Close", "ปิด"},
    {"QPlatformTheme", "&Yes", "ใช่"},
    {"QPlatformTheme", "&No", "ไม่ใช่"},
    {"QPlatformTheme", "Yes", "ใช่"},
    {"QPlatformTheme", "No", "ไม่ใช่"},
};

// The static local is filled once, by whichever call comes first, and is only read afterwards.
const QHash<QString, QString>& toolkitTable() {
  static const QHash<QString, QString> t = [] {
    QHash<QString, QString> h;
    // Having the context in the key lets "Open" be "เปิดไฟล์" for QFileDialog and "เปิด" for
    // QPlatformTheme. The separator keeps the two parts from running together. If a pair is listed
    // twice, the later row wins.
    for (const ToolkitText& e : kToolkitThai)
      h.insert(QString::fromUtf8(e.context) + QChar(u'\x1f') + QString::fromUtf8(e.source), QString::fromUtf8(e.thai));
    return h;
  }();
  return t;
}

}  // namespace

// The disambiguation and the plural number are ignored, so one row serves every use of its text
// within a context.
QString ToolkitThaiTranslator::translate(const char* context, const char* sourceText, const char*, int) const {
  if (!context || !sourceText) return {};
  // The key must be built just as in toolkitTable(), separator included.
  return toolkitTable().value(QString::fromUtf8(context) + QChar(u'\x1f') + QString::fromUtf8(sourceText));
}

bool installToolkitThai() {
  // QPointer becomes null when the application deletes its translator, so a call under a later
  // application object installs a new one.
  static QPointer<ToolkitThaiTranslator> installed;
  if (installed) return true;
  auto* app = QCoreApplication::instance();
  // Nothing is remembered on failure, so the call can be repeated once the application exists.
  if (!app) return false;
  auto* translator = new ToolkitThaiTranslator(app);
  // Qt refuses a translator whose isEmpty() is true, as the base class reports with no file
  // loaded; the class's override is what lets this succeed.
  if (!QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  installed = translator;
  return true;
}

}  // namespace qv::ui
