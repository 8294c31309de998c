/*
 * Asks the cashier for a printer, by address or by Windows queue, after a slip did not print, and
 * then prints again. show() lets one dialog stand at a time, gathers the stored settings and
 * queues through prepare() and waits on the modal. retry() stores the choice before it runs the
 * caller's job; an attempt without a result yet is kept and followed by followPending(), and no
 * further retry starts until it ends. refresh() redraws the widgets from the members, so a change
 * of state is followed by a call to it.
 */
#include "printing/widgets/printer_failure_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "data/database_helper.h"
#include "net/api_service.h"
#include "printing/ip_address_input_formatter.h"
#include "printing/print_loading_overlay.h"
#include "printing/printing_log.h"
#include "ui/colour_scale.h"
#include "printing/windows_printer_service.h"
#include "session/preference_store.h"
#include "ui/app_icons.h"
#include "ui/app_toast.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv {

namespace {

// Raised before prepare() runs, when no dialog exists yet, so isShowing() can be true while
// current() is still null.
bool g_showing = false;
QPointer<PrinterFailureDialog> g_current;

// A missing row and a blank column both come back empty, which prepare() reads as "not stored"
// before it turns to the preferences.
QString rowText(const std::optional<QVariantMap>& row, const char* column) {
  return row ? read::trimmed(row->value(QLatin1String(column))) : QString();
}

// Started detached once the choice is stored locally, so nobody awaits it: a failure is logged
// here and does not hold up the retry. The brand is taken by value because the dialog may be gone
// before it ends.
QCoro::Task<> syncQuietly(QString brandId) {
  try {
    auto syncing = ApiService::syncPrinterConfigToCloud(brandId);
    co_await std::move(syncing);
  } catch (const std::exception& e) {
    qCWarning(lcPrinting).noquote() << "[Printer] printer config sync failed:" << e.what();
  }
}

// Keeps a line edit to the address rule: every edit goes through the
// formatter against the value before it.
void applyIpFormatter(QLineEdit* edit) {
  // Shared with the slot below, since the value before an edit has to outlive this call and be
  // replaced after each edit. It starts from the text the field holds now, so attach the formatter
  // after the stored address is filled in.
  auto previous = std::make_shared<IpAddressInputFormatter::EditValue>(
      IpAddressInputFormatter::EditValue{edit->text(), edit->cursorPosition(), edit->cursorPosition()});
  // textEdited comes from the user's edits and not from setText(), so the correction made inside
  // the slot does not call it again.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, previous](const QString& text) {
    const int caret = edit->cursorPosition();
    const auto kept = IpAddressInputFormatter::formatEditUpdate(*previous, {text, caret, caret});
    // The text is written back just when the formatter changed it; setText() moves the caret to
    // the end, so the formatter's caret is put back after it.
    if (kept.text != text) {
      edit->setText(kept.text);
      edit->setCursorPosition(kept.selectionEnd);
    }
    *previous = kept;
  });
}

QString modeStyle(bool selected) {
  return selected ? QStringLiteral("QPushButton{background:%1;color:white;border-radius:10px;padding:8px;}")
                        .arg(ui::css(ui::colors::kSlate900))
                  : QStringLiteral(
                        "QPushButton{background:white;color:%1;border:1px solid %2;border-radius:10px;"
                        "padding:8px;}")
                        .arg(ui::css(ui::colors::kSlate900), ui::css(ui::scale::kSlate300));
}

}  // namespace

PrinterFailureDialog::Hooks& PrinterFailureDialog::hooks() {
  static Hooks h;
  return h;
}

bool PrinterFailureDialog::isShowing() { return g_showing; }
PrinterFailureDialog* PrinterFailureDialog::current() { return g_current; }

// Collects what the dialog starts with, before it exists, and so touches no member of it. The
// settings row goes first for address, queue and copies, with the preferences behind it.
QCoro::Task<PrinterFailureDialog::Prepared> PrinterFailureDialog::prepare(QString brandId) {
  PreferenceStore& prefs = PreferenceStore::instance();
  auto reading = DatabaseHelper::instance().getPrinterSettings(brandId);
  const std::optional<QVariantMap> row = co_await std::move(reading);
  Prepared p;
  p.address = rowText(row, "ip");
  if (p.address.isEmpty())
    p.address = prefs.getString(QStringLiteral("printer_ip_") + brandId).value_or(QString()).trimmed();
  QString saved = rowText(row, "windows_printer_name");
  if (saved.isEmpty())
    saved = prefs.getString(QStringLiteral("printer_windows_name_") + brandId).value_or(QString()).trimmed();
  // ok tells a stored number from a missing one: the text "2" sets it and gives 2, while a blank
  // text or no row leaves it false and the preference is tried. With neither, receiptCopies keeps
  // the default of Prepared.
  bool ok = false;
  const int copies = row ? read::trimmed(row->value(QStringLiteral("copies"))).toInt(&ok) : 0;
  if (ok)
    p.receiptCopies = copies;
  else if (const auto pref = read::integer(prefs.value(QStringLiteral("receipt_copies_") + brandId)))
    p.receiptCopies = int(*pref);
  try {
    // A failed print may mean a queue came or went: read them afresh.
    auto listing = WindowsPrinterService::refreshQueues();
    p.installedPrinters = (co_await std::move(listing)).installed;
  } catch (const std::exception& e) {
    qCWarning(lcPrinting).noquote() << "[Printer] printer list failed:" << e.what();
    // Address and copies are already filled in, so the dialog can still open for a network printer
    // when the queues cannot be read.
    co_return p;
  }
  // A saved queue that is no longer installed is not offered again; detection picks one in its
  // place, or none.
  if (!saved.isEmpty() && p.installedPrinters.contains(saved)) {
    p.selectedWindowsPrinter = saved;
  } else {
    try {
      auto finding = WindowsPrinterService::findDefaultPosPrinter(brandId);
      p.selectedWindowsPrinter = co_await std::move(finding);
    } catch (const std::exception&) {
      // No default printer found: none is chosen beforehand.
    }
  }
  co_return p;
}

// Returns when the dialog has closed, or at once if one is already up or the context is gone.
// Everything is taken by value, because the caller's objects may not last through the awaits.
QCoro::Task<> PrinterFailureDialog::show(QString brandId, QPointer<QWidget> context, Retry retry, QString subtitle,
                                         std::shared_ptr<PrintOutcome> pendingPrintResult) {
  if (!context || g_showing) co_return;
  // Set before the first await, so a second failed print that arrives while prepare() is reading
  // cannot open another dialog.
  g_showing = true;
  // An error is held back until the shared state is reset; otherwise g_showing would stay true and
  // no later dialog could open.
  std::exception_ptr failure;
  try {
    auto preparing = prepare(brandId);
    const Prepared prepared = co_await std::move(preparing);
    // The context may have been deleted while the settings were read; there is then nothing to
    // show the dialog on.
    if (context) {
      std::function<QWidget*()> builder = [=] {
        return new PrinterFailureDialog(brandId, context, retry, subtitle, pendingPrintResult, prepared);
      };
      auto showing = ui::showResponsiveModal(context, builder, 360);
      co_await std::move(showing);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The modal may end by a way other than close(). Marking the dialog closed stops a retry() or a
  // pending result that resumes while the object still lives.
  if (g_current) g_current->closed_ = true;
  g_current = nullptr;
  g_showing = false;
  if (failure) std::rethrow_exception(failure);
}

PrinterFailureDialog::PrinterFailureDialog(QString brandId, QPointer<QWidget> context, Retry retry, QString subtitle,
                                           std::shared_ptr<PrintOutcome> pending, const Prepared& prepared)
    : brandId_(std::move(brandId)),
      context_(std::move(context)),
      retry_(std::move(retry)),
      receiptCopies_(prepared.receiptCopies),
      pendingPrintResult_(std::move(pending)),
      selectedWindowsPrinter_(prepared.selectedWindowsPrinter) {
  g_current = this;
  setObjectName(QStringLiteral("PrinterFailureDialog"));
  // The first attempt may still be running when the dialog opens. The retry button then starts
  // disabled, so that the same slip is not sent twice.
  if (pendingPrintResult_) {
    isWaitingForPending_ = true;
    statusMessage_ = kStillRunning;
  }
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto* card = new QWidget;
  scroll->setWidget(card);
  auto* v = new QVBoxLayout(card);
  v->setContentsMargins(20, 20, 20, 20);
  v->setSpacing(12);

  // The head in the style's own fonts and buttons: a bare glyph, the title
  // over the job's line cut at the edge, the style's close button.
  ui::form::HeaderLook look;
  look.title = {16, QFont::Bold, 0};
  look.subtitle = {0, 0, 0};
  look.titleFit = ui::form::Fit::Natural;
  look.subtitleFit = ui::form::Fit::Elide;
  look.keepSubtitle = true;
  look.textSpacing = -1;
  look.alignMarkTop = false;
  look.alignEndTop = false;
  look.closeSize = -1;
  look.closeInk = ui::scale::kBlack;
  const ui::form::Header head =
      ui::form::header(card, ui::form::glyphMark(ui::Glyph::Exclamation, ui::colors::kError, 0, 0, 0, 28),
                       QStringLiteral("พิมพ์ไม่สำเร็จ"), subtitle, look, QStringLiteral("close"));
  head.subtitle->setObjectName(QStringLiteral("subtitle"));
  // One line of the style's font high, as the line has stood under the title.
  head.subtitle->setFixedHeight(head.subtitle->fontMetrics().height());
  closeButton_ = head.close;
  connect(closeButton_, &QPushButton::clicked, this, [this] { close(); });
  v->addLayout(head.layout);

  status_ = new QLabel;
  status_->setObjectName(QStringLiteral("status"));
  status_->setAlignment(Qt::AlignCenter);
  status_->setWordWrap(true);
  status_->setStyleSheet(
      QStringLiteral("background:%1;border-radius:8px;padding:8px;").arg(ui::css(ui::colors::kSlate100)));
  v->addWidget(status_);

  auto* modes = new QHBoxLayout;
  usbButton_ = new QPushButton(QStringLiteral("USB ต่อตรง"));
  usbButton_->setObjectName(QStringLiteral("mode-usb"));
  wifiButton_ = new QPushButton(QStringLiteral("Wi-Fi / LAN"));
  wifiButton_->setObjectName(QStringLiteral("mode-wifi"));
  connect(usbButton_, &QPushButton::clicked, this, [this] { setPrinterMode(QStringLiteral("usb")); });
  connect(wifiButton_, &QPushButton::clicked, this, [this] { setPrinterMode(QStringLiteral("wifi")); });
  modes->addWidget(usbButton_, 1);
  modes->addWidget(wifiButton_, 1);
  v->addLayout(modes);

  addressRow_ = new QWidget;
  auto* av = new QVBoxLayout(addressRow_);
  av->setContentsMargins(0, 0, 0, 0);
  av->addWidget(new QLabel(QStringLiteral("IP เครื่องพิมพ์")));
  address_ = new QLineEdit(prepared.address);
  address_->setObjectName(QStringLiteral("address"));
  address_->setPlaceholderText(QStringLiteral("192.168.1.100"));
  address_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  applyIpFormatter(address_);
  av->addWidget(address_);
  v->addWidget(addressRow_);

  printerRow_ = new QWidget;
  auto* pv = new QVBoxLayout(printerRow_);
  pv->setContentsMargins(0, 0, 0, 0);
  pv->addWidget(new QLabel(QStringLiteral("เครื่องพิมพ์ USB / Windows")));
  printers_ = new QComboBox;
  printers_->setObjectName(QStringLiteral("printers"));
  printers_->setPlaceholderText(QStringLiteral("เลือกเครื่องพิมพ์"));
  printers_->addItems(prepared.installedPrinters);
  // An index of -1, for no choice or a name outside the list, leaves the box on its placeholder.
  printers_->setCurrentIndex(selectedWindowsPrinter_ ? int(prepared.installedPrinters.indexOf(*selectedWindowsPrinter_))
                                                     : -1);
  // activated comes from the user's choice and not from setCurrentIndex(), so filling the box does
  // not overwrite the prepared selection.
  connect(printers_, &QComboBox::activated, this, [this](int i) {
    selectedWindowsPrinter_ = i >= 0 ? std::optional<QString>(printers_->itemText(i)) : std::nullopt;
  });
  pv->addWidget(printers_);
  noPrinters_ = new QLabel(QStringLiteral("ไม่พบเครื่องพิมพ์ที่เชื่อมต่อ"));
  noPrinters_->setObjectName(QStringLiteral("no-printers"));
  pv->addWidget(noPrinters_);
  // Either the box or the notice shows. This is settled once, as the list is not read again while
  // the dialog stands.
  printers_->setVisible(!prepared.installedPrinters.isEmpty());
  noPrinters_->setVisible(prepared.installedPrinters.isEmpty());
  v->addWidget(printerRow_);

  primary_ = new QPushButton(ui::glyphIcon(ui::Glyph::Receipt, Qt::white), QString());
  primary_->setObjectName(QStringLiteral("retry"));
  primary_->setStyleSheet(modeStyle(true));
  // this-> is needed: inside the constructor the plain name retry is the parameter, the caller's
  // print job, and not the method that saves the choice first.
  connect(primary_, &QPushButton::clicked, this, [this] { startDetached(this->retry()); });
  v->addWidget(primary_);

  settings_ = new QPushButton(QStringLiteral("ตั้งค่าเพิ่มเติม"));
  settings_->setObjectName(QStringLiteral("settings"));
  settings_->setFlat(true);
  // Offered only to whoever may open the settings screen, and only where
  // the program has one.
  const Hooks& h = hooks();
  settings_->setVisible(h.openSettings && h.canOpenSettings && h.canOpenSettings());
  // Context and brand are copied out because the dialog may be deleted before the timer fires. The
  // settings open on the next turn of the event loop, after close() has run, and the context is
  // tested again there.
  connect(settings_, &QPushButton::clicked, this, [this] {
    const QPointer<QWidget> context = context_;
    const QString brand = brandId_;
    close();
    QTimer::singleShot(0, [context, brand] {
      if (context && hooks().openSettings) hooks().openSettings(context, brand);
    });
  });
  v->addWidget(settings_);
  // Has to come last, as refresh() touches the widgets built above and starts following a pending
  // result.
  refresh();
}

// Ignored while busy, because saveChosenPrinter() and the print belong to the mode chosen when the
// retry began. An unknown mode is ignored too.
void PrinterFailureDialog::setPrinterMode(const QString& mode) {
  if (isBusy_ || (mode != QLatin1String("usb") && mode != QLatin1String("wifi"))) return;
  printerMode_ = mode;
  refresh();
}

void PrinterFailureDialog::refresh() {
  followPending();
  status_->setVisible(statusMessage_.has_value());
  status_->setText(statusMessage_.value_or(QString()));
  const bool usb = printerMode_ == QLatin1String("usb");
  usbButton_->setStyleSheet(modeStyle(usb));
  wifiButton_->setStyleSheet(modeStyle(!usb));
  addressRow_->setVisible(!usb);
  printerRow_->setVisible(usb);
  for (QWidget* w :
       {static_cast<QWidget*>(closeButton_), static_cast<QWidget*>(usbButton_), static_cast<QWidget*>(wifiButton_),
        static_cast<QWidget*>(address_), static_cast<QWidget*>(printers_), static_cast<QWidget*>(settings_)})
    w->setEnabled(!isBusy_);
  // The retry button is locked while a result is pending as well as while busy. The other controls
  // stay usable during the wait, so the cashier can pick another printer or close the dialog.
  primary_->setText(isWaitingForPending_ ? kWaitingForResult : kRetry);
  primary_->setEnabled(!isBusy_ && !isWaitingForPending_);
}

// Attaches one watcher to the pending result. refresh() calls this each time, so
// isWatchingPending_ keeps a second watcher off the same result; retry() lowers it when it brings
// a new one.
void PrinterFailureDialog::followPending() {
  if (isWatchingPending_ || !pendingPrintResult_) return;
  isWatchingPending_ = true;
  std::shared_ptr<PrintOutcome> followed = pendingPrintResult_;
  QPointer<PrinterFailureDialog> self(this);
  auto onDone = [self, followed] {
    // A late answer is dropped when the dialog is gone or closed, or when a newer attempt has
    // taken the place of the one followed.
    if (!self || self->closed_ || self->pendingPrintResult_ != followed) return;
    if (followed->value()) {
      self->succeed();
      return;
    }
    // The attempt ended without a print, so it is let go and the retry button opens again.
    self->pendingPrintResult_.reset();
    self->isWaitingForPending_ = false;
    self->statusMessage_ = kNoAnswer;
    self->refresh();
  };
  // Both branches answer through the event loop, even for a result that is already there. The
  // constructor gets here through refresh(), and a direct call could close the dialog before it
  // has been shown.
  if (followed->isDone())
    QTimer::singleShot(0, this, onDone);
  else
    connect(followed.get(), &Completion::completed, this, onDone, Qt::QueuedConnection);
}

// The toast is put on the context and not on the dialog, which closes right after.
void PrinterFailureDialog::succeed() {
  if (context_) AppToast::success(context_, kSuccess);
  close();
}

// closed_ lets finish() run once from here, whether the button, a late result or a successful
// retry asks first.
void PrinterFailureDialog::close() {
  if (closed_) return;
  closed_ = true;
  ui::ResponsiveModal::finish(this);
}

// Stores the printer of the current mode and returns true, or returns false with a message and
// nothing written when that mode has no address or queue.
QCoro::Task<bool> PrinterFailureDialog::saveChosenPrinter() {
  QPointer<PrinterFailureDialog> self(this);
  const bool wifi = printerMode_ == QLatin1String("wifi");
  const QString address = wifi ? address_->text().trimmed() : QString();
  // Just the value of the current mode is filled in; past the two checks below, one of address and
  // windowsPrinter is set and the other is empty.
  const QString windowsPrinter = !wifi ? selectedWindowsPrinter_.value_or(QString()) : QString();
  if (wifi && address.isEmpty()) {
    statusMessage_ = kEnterPrinterIp;
    refresh();
    co_return false;
  }
  if (!wifi && windowsPrinter.isEmpty()) {
    statusMessage_ = kChooseUsbPrinter;
    refresh();
    co_return false;
  }
  const QString brand = brandId_;
  PreferenceStore& prefs = PreferenceStore::instance();
  // In USB mode the address is empty and its preference is removed, so prepare() will not bring
  // back the old one. In Wi-Fi mode the queue's preference is left as it was, though the row gets
  // an empty queue name.
  if (address.isEmpty())
    prefs.remove(QStringLiteral("printer_ip_") + brand);
  else
    prefs.setString(QStringLiteral("printer_ip_") + brand, address);
  prefs.remove(QStringLiteral("printer_mac_") + brand);
  if (!windowsPrinter.isEmpty()) prefs.setString(QStringLiteral("printer_windows_name_") + brand, windowsPrinter);
  // The dialog has no field for paper or copies, so the stored size, or 58mm when there is none,
  // and the prepared copy count are passed on with the new printer.
  const QString paper = prefs.getString(QStringLiteral("printer_paper_size_") + brand).value_or(QStringLiteral("58mm"));
  DatabaseHelper::PrinterSettingsValues values;
  values.ip = address;
  values.mac = QString();
  values.windowsPrinter = windowsPrinter;
  values.copies = receiptCopies_;
  values.paperSize = paper;
  auto saving = DatabaseHelper::instance().savePrinterSettings(brand, values);
  co_await std::move(saving);
  // No member is used after the await above, so this still runs if the dialog was deleted during
  // the save.
  startDetached(syncQuietly(brand));
  co_return true;
}

// Saves the choice, then prints. It does nothing while an attempt is running or its result is
// pending, and the dialog is looked at anew after each await, since it may have been deleted or
// closed meanwhile.
QCoro::Task<> PrinterFailureDialog::retry() {
  QPointer<PrinterFailureDialog> self(this);
  if (isBusy_ || isWaitingForPending_) co_return;
  isBusy_ = true;
  refresh();
  // Stays false when saving throws, so the controls are released below and the job is not run.
  bool saved = false;
  try {
    auto saving = saveChosenPrinter();
    saved = co_await std::move(saving);
  } catch (const std::exception& e) {
    qCWarning(lcPrinting).noquote() << "[Printer] saving the chosen printer failed:" << e.what();
  }
  if (!self || closed_) co_return;
  if (!saved) {
    isBusy_ = false;
    refresh();
    co_return;
  }
  statusMessage_.reset();
  refresh();
  // Runs after the save, so the job can find the new printer in the stored settings.
  auto running = PrintLoadingOverlay::runPrint(retry_);
  const PrintAttempt attempt = co_await std::move(running);
  if (!self || closed_) co_return;
  if (attempt.success) {
    succeed();
    co_return;
  }
  isBusy_ = false;
  // A completed attempt without success has failed, and the cashier may try again at once. One
  // that is not completed may still print, so its result is kept and the button waits for it.
  if (attempt.isCompleted) {
    statusMessage_ = kNoAnswer;
  } else {
    pendingPrintResult_ = attempt.printResult;
    // Lowered for the new result; otherwise the refresh() below would not attach a watcher and the
    // dialog would wait without end.
    isWatchingPending_ = false;
    isWaitingForPending_ = true;
    statusMessage_ = kContinuing;
  }
  refresh();
}

}  // namespace qv
