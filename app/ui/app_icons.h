// The program's one set of line icons, drawn with the painter on a 24 by 24
// grid so that they take any colour and size. glyphIcon() wraps one as a
// QIcon for APIs that take icons; paintTintedIcon() draws any QIcon in one
// colour; glyphNamed() turns the icon names that records carry
// ("check_circle", "restaurant", ...) into a glyph.
#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace qv::ui {

enum class Glyph {
  Check,        // rounded check knocked out of a filled circle
  CheckCircle,  // rounded check in a circle outline
  Exclamation,  // rounded exclamation in a circle outline
  Info,         // rounded letter i in a circle outline
  Close,
  Tune,
  Plus,
  Delete,
  Swap,       // two arrows, up and down
  SwapHoriz,  // two arrows, left and right
  DragHandle,
  Menu,
  Back,
  ArrowForward,
  Hourglass,
  Copy,
  Image,
  ImageOutline,
  BrokenImage,
  Store,
  Receipt,
  Grid,
  Table,
  Qr,
  Barcode,
  Camera,
  Keyboard,
  Bluetooth,
  Restaurant,
  Cart,
  Refresh,
  Sync,
  Construction,
  SystemUpdate,
  Lock,
  CloudOff,
  CloudDone,
  Person,
  PersonAdd,
  People,
  ManageAccounts,
  ActiveBell,
  Mail,
  Phone,
  Eye,
  EyeOff,
  Logout,
  Minus,
  ChevronLeft,
  ChevronRight,
  Calendar,      // a calendar page
  DateRange,     // a calendar page with a span marked
  MonthGrid,     // a grid of months
  EditCalendar,  // a calendar page with a pen
  Sun,
  History,   // a clock with a turning arrow
  Timeline,  // points on a rising line
  Infinity,
  Sparkles,
  Bolt,
  Crop,
  RotateLeft,
  RotateRight,
  ZoomIn,
  ZoomOut,
  PhotoLibrary,
  AlignLeft,  // horizontal alignment marks
  AlignCenter,
  AlignRight,
  AlignTop,  // vertical alignment marks
  AlignMiddle,
  AlignBottom,
  Print,      // a printer with its paper
  Inbox,      // an empty tray
  Undo,       // an arrow turning back (reply)
  Wallet,     // a wallet with its clasp pocket
  Checklist,  // three ticked lines
};

// The glyph as an icon in the colour (disabled: slate grey).
QIcon glyphIcon(Glyph glyph, const QColor& color = Qt::black);
// Draws the glyph into box in the colour.
void paintGlyph(QPainter& p, const QRectF& box, Glyph glyph, const QColor& color);
// Draws the icon into box with every visible pixel in the colour.
void paintTintedIcon(QPainter& p, const QRectF& box, const QIcon& icon, const QColor& color);
// The glyph for an icon name; unknown names give the info glyph.
Glyph glyphNamed(const QString& name);

}  // namespace qv::ui
