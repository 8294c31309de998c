/*
 * Shows a product catalogue that can be searched, filtered and ticked, and hands the ticked
 * entries back to the caller. AdminImportDialogState holds the data, the filters and the ticked
 * ids; the widgets write into it and then call refresh(), which redraws from it, while the list
 * model keeps just the positions of the shown entries. show() opens the dialog and waits for its
 * result; the constructor starts load(), which fetches the catalogue in the background. The state
 * does not redraw anything by itself here, so code that alters it must call refresh() afterwards.
 */
#include "retail/widgets/admin_import_dialog.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/emoji_label.h"
#include "ui/widgets/barcode_scanner_modal.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "ui/colour_scale.h"
#include "ui/app_icons.h"
#include "ui/image_loader.h"
#include "ui/layout.h"
#include "ui/progress_ring.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/choice_picker.h"
#include "ui/widgets/form_kit.h"

namespace qv::retail {

namespace {
namespace tok = ui::colors;
// Tall enough for both text lines: after the 2 px inset at top and bottom 52 px remain, and the
// second line ends 46 px down.
constexpr int kRowHeight = 56;
constexpr int kThumb = 34;
}  // namespace

// The shown entries of the state, for the painted list.
class AdminImportModel : public QAbstractListModel {
 public:
  // Keeps a reference, so the state must outlive the model's use; the dialog owns both.
  explicit AdminImportModel(AdminImportDialogState& state, QObject* parent)
      : QAbstractListModel(parent), state_(state) {}
  // Takes the shown positions afresh from the state. The reset also makes the view repaint its
  // rows, which is how a changed tick becomes visible even when the same entries stay shown.
  void reload() {
    beginResetModel();
    places_ = state_.shownPlaces();
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(places_.size()); }
  // The delegate paints from entry() directly; these roles serve whoever asks through the model
  // interface.
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= places_.size()) return {};
    if (role == Qt::UserRole) return entry(index.row());
    if (role == Qt::DisplayRole) return read::text(entry(index.row()).value("name"));
    return {};
  }
  // Turns a shown row into its catalogue entry by way of places_. There is no range check: row
  // must be at least 0 and below rowCount().
  const QVariantMap& entry(int row) const { return state_.catalogue()[places_[row]]; }
  bool isPack(int row) const { return state_.isPackAt(places_[row]); }
  AdminImportDialogState& state() { return state_; }

 private:
  AdminImportDialogState& state_;
  // The shown entries as places in the catalogue: a keystroke copies no
  // entries.
  QList<int> places_;
};

namespace {

// One catalogue row: tick, thumbnail, name with the pack badge, barcode and
// price.
class EntryDelegate : public QStyledItemDelegate {
 public:
  // The view is the parent and thereby the owner, since setItemDelegate() does not take ownership.
  EntryDelegate(AdminImportModel* model, QListView* view) : QStyledItemDelegate(view), model_(model), view_(view) {}
  // The same for every entry, as the view's uniform item sizes require.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {400, kRowHeight}; }
  // Lays the row out from left to right, each part placed from the right edge of the one before.
  // With the row starting at x = 0 the tick box spans 12 to 32, the thumbnail 42 to 76, and the
  // texts begin at 86.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QVariantMap& e = model_->entry(index.row());
    const QString id = read::text(e.value("id"));
    // The tick comes from the state's id set, not from the view's selection, which is switched
    // off.
    const bool ticked = model_->state().selectedIds.contains(id);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(option.rect).adjusted(2, 2, -2, -2);
    p->setPen(QPen(QColor::fromRgba(ticked ? tok::kBrandGreen : ui::scale::kSlate200), 1));
    p->setBrush(QColor::fromRgba(ticked ? tok::kBrandGreenPale : ui::scale::kWhite));
    p->drawRoundedRect(r, 10, 10);
    // Tick box.
    const QRectF box(r.left() + 10, r.center().y() - 10, 20, 20);
    p->setPen(QPen(QColor::fromRgba(ticked ? tok::kBrandGreen : ui::scale::kSlate300), 1.5));
    p->setBrush(QColor::fromRgba(ticked ? tok::kBrandGreen : ui::scale::kWhite));
    p->drawRoundedRect(box, 5, 5);
    if (ticked) ui::paintGlyph(*p, box.adjusted(3, 3, -3, -3), ui::Glyph::Check, Qt::white);
    // Thumbnail.
    const QRectF thumb(box.right() + 10, r.center().y() - kThumb / 2.0, kThumb, kThumb);
    QPainterPath clip;
    clip.addRoundedRect(thumb, 8, 8);
    // This inner save pairs with the restore after the picture, so the rounded clip does not cut
    // off the texts drawn later.
    p->save();
    p->setClipPath(clip);
    p->fillRect(thumb, QColor::fromRgba(tok::kSlate100));
    const QString url = read::text(e.value("image_url")).trimmed();
    // Asks for 68 px, twice the drawn 34, and looks in the cache alone, so painting does not wait
    // for the network.
    const QImage img = url.isEmpty() ? QImage() : ui::ImageLoader::cached(url, kThumb * 2);
    if (!img.isNull()) {
      p->drawImage(thumb, img);
    } else {
      // Painting happens often, so an address is noted before its fetch starts and this delegate
      // does not ask for it again on later repaints.
      if (!url.isEmpty() && !requested_.contains(url)) {
        requested_.insert(url);
        QPointer<QListView> view = view_;
        // The callback ignores the picture it receives: it repaints the list, and paint() then
        // looks in the cache again. The view may be gone by then, hence the QPointer.
        ui::ImageLoader::fetch(url, kThumb * 2, ui::ImageLoader::kDefaultTimeoutMs, view_, [view](const QImage&) {
          if (view) view->viewport()->update();
        });
      }
      ui::paintGlyph(*p, thumb.adjusted(8, 8, -8, -8), ui::Glyph::Image, QColor::fromRgba(ui::scale::kSlate400));
    }
    p->restore();
    // Texts.
    const double left = thumb.right() + 10;
    QFont f = view_->font();
    f.setPixelSize(13);
    f.setBold(true);
    // Tested once when the catalogue came.
    const bool pack = model_->isPack(index.row());
    // Room kept for the badge: its 32 px and 4 px to spare. In a row whose inner right edge is
    // 442, the name gets 346 px without a badge and 310 with one.
    const double badgeW = pack ? 36 : 0;
    const QRectF nameBox(left, r.top() + 7, r.right() - left - 10 - badgeW, 20);
    p->setFont(f);
    p->setPen(QColor::fromRgba(tok::kSlate900));
    const QString name = QFontMetrics(f).elidedText(read::text(e.value("name")), Qt::ElideRight, int(nameBox.width()));
    p->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, name);
    if (pack) {
      // The badge follows 6 px after the name as drawn, but starts no further right than the end
      // of the name's box. A long shortened name therefore cannot push it past the row: at the
      // limit it ends 14 px before the inner right edge.
      const double at = std::min(nameBox.right(), left + QFontMetrics(f).horizontalAdvance(name) + 6);
      const QRectF badge(at, nameBox.top() + 2, 32, 16);
      p->setPen(Qt::NoPen);
      p->setBrush(QColor::fromRgba(ui::scale::kOrange600));
      p->drawRoundedRect(badge, 8, 8);
      QFont b = f;
      b.setPixelSize(10);
      p->setFont(b);
      p->setPen(Qt::white);
      p->drawText(badge, Qt::AlignCenter, QStringLiteral("แพ็ก"));
    }
    QStringList second;
    const QString barcode = read::text(e.value("barcode"));
    if (!barcode.isEmpty()) second << QStringLiteral("บาร์โค้ด: ") + barcode;
    // A price that is missing, unreadable as a number, zero or negative is left out.
    if (read::number(e.value("price")).value_or(0) > 0) second << QStringLiteral("฿") + read::text(e.value("price"));
    f.setBold(false);
    f.setPixelSize(12);
    p->setFont(f);
    p->setPen(QColor::fromRgba(tok::kSlate500));
    p->drawText(QRectF(left, r.top() + 28, r.right() - left - 10, 18), Qt::AlignLeft | Qt::AlignVCenter,
                second.join(QStringLiteral("   ")));
    p->restore();
  }

 private:
  AdminImportModel* model_;
  QListView* view_;
  // Mutable because paint() is const yet has to remember which addresses it has asked for.
  mutable QSet<QString> requested_;
};

}  // namespace

AdminImportDialog::AdminImportDialog(QString accessToken, QString brandId, QList<QVariantMap> categories,
                                     QSet<QString> existingBarcodes, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("admin_import_dialog"));
  // Lets the corners outside the rounded shape drawn by paintEvent() stay transparent.
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(kWidth, kHeight);
  state_.accessToken = std::move(accessToken);
  state_.brandId = std::move(brandId);
  state_.categories = std::move(categories);
  state_.existingBarcodes = std::move(existingBarcodes);
  // Made before the list and the first refresh(), both of which use it.
  model_ = new AdminImportModel(state_, this);

  pages_ = new QStackedLayout(this);
  spinnerPage_ = new QWidget;
  spinnerPage_->setLayout(ui::column(
      {ui::stretch(), ui::item(new ui::ProgressRing(32, QColor::fromRgba(tok::kBrandGreen)), 0, Qt::AlignCenter),
       ui::stretch()}));
  pages_->addWidget(spinnerPage_);
  error_ = ui::form::label({}, {14, QFont::DemiBold, tok::kError}, nullptr, ui::form::Fit::Wrap);
  error_->setObjectName(QStringLiteral("admin_import_error"));
  error_->setAlignment(Qt::AlignCenter);
  auto* errorPage = new QWidget;
  errorPage->setLayout(ui::column({ui::stretch(), error_, ui::stretch()}, 0, {24, 24, 24, 24}));
  // Must be the second page added: refresh() reaches it by index 1, as no member keeps it.
  pages_->addWidget(errorPage);

  mainPage_ = new QWidget;
  auto* close = new QToolButton;
  close->setObjectName(QStringLiteral("admin_import_close"));
  close->setIcon(ui::glyphIcon(ui::Glyph::Close, QColor::fromRgba(tok::kSlate500)));
  close->setAutoRaise(true);
  connect(close, &QToolButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
  auto* icon =
      ui::form::mark(ui::form::glyphMark(ui::Glyph::CloudDone, tok::kBrandGreenDark, tok::kBrandGreenPale, 34, 10, 18));
  auto* title = ui::form::label(QStringLiteral("ดึงสินค้าจากแอดมินกลาง"), {16, 800, tok::kSlate900});

  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("admin_import_search"));
  search_->setPlaceholderText(QStringLiteral("ค้นหาชื่อ/บาร์โค้ด..."));
  search_->setFrame(false);
  search_->setFont(ui::appFont(13));
  // Fires for typing and for setText() alike, so a scanned code takes the same path as a typed
  // one.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) {
    state_.setSearchText(t);
    refresh();
  });
  scan_ = new QToolButton;
  scan_->setObjectName(QStringLiteral("admin_import_scan"));
  scan_->setToolTip(QStringLiteral("สแกนบาร์โค้ด"));
  scan_->setIcon(ui::glyphIcon(ui::Glyph::Barcode, QColor::fromRgba(tok::kSlate900)));
  scan_->setAutoRaise(true);
  connect(scan_, &QToolButton::clicked, this, [this] {
    // The scanner may deliver its code after this dialog is gone; the QPointer turns that into
    // nothing.
    QPointer<AdminImportDialog> self(this);
    ui::BarcodeScannerModal::show(
        this,
        [self](const QString& code) {
          if (self) self->applyScannedCode(code);
        },
        ui::ScanBeep::on);
  });
  auto* searchIcon = new QLabel;
  // A colour emoji as a label's text is decoded from its font afresh on every
  // repaint (each keystroke here): drawn once, the label shows the picture.
  searchIcon->setPixmap(ui::emojiPixmap(QStringLiteral("🔍"), searchIcon->font(), Qt::black, devicePixelRatioF()));
  auto* searchBox = new QWidget;
  searchBox->setObjectName(QStringLiteral("admin_import_search_box"));
  searchBox->setAttribute(Qt::WA_StyledBackground);
  searchBox->setStyleSheet(
      QStringLiteral("#admin_import_search_box{background:%1;border:1px solid %2;border-radius:10px;}")
          .arg(ui::css(ui::scale::kWhite), ui::css(ui::scale::kSlate200)));
  searchBox->setFixedHeight(40);
  searchBox->setLayout(ui::row({searchIcon, ui::item(search_, 1), scan_}, 4, {8, 0, 2, 0}));
  category_ = new ui::ChoicePicker(QStringLiteral("เลือกหมวดหมู่"));
  category_->setObjectName(QStringLiteral("admin_import_category"));
  category_->setFixedHeight(40);
  // The first choice carries the same constant as text and data, so choosing it passes kNoCategory
  // on as the category id.
  category_->addItem(AdminImportDialogState::kNoCategory, AdminImportDialogState::kNoCategory);
  for (const QVariantMap& c : state_.categories)
    category_->addItem(read::text(c.value("name")), read::text(c.value("id")));
  // activated is sent when the user chooses; setting the index from code does not reach the state.
  connect(category_, &QComboBox::activated, this,
          [this](int i) { state_.setLocalCategory(category_->itemData(i).toString()); });

  // The order SINGLE, PACK, ALL must match the names and counts arrays in refresh(), which pair up
  // with tabs_ by index.
  QList<QWidget*> tabWidgets;
  for (const QString& f :
       {AdminImportDialogState::kSingle, AdminImportDialogState::kPack, AdminImportDialogState::kAll}) {
    auto* b = new QPushButton;
    b->setObjectName(QStringLiteral("admin_import_tab_") + f.toLower());
    // tab() finds a button by this property.
    b->setProperty("filter", f);
    b->setFixedHeight(36);
    b->setCursor(Qt::PointingHandCursor);
    // Captures the filter by value: the list that f refers to is gone once the loop ends.
    connect(b, &QPushButton::clicked, this, [this, f] {
      state_.setPackFilter(f);
      refresh();
    });
    tabs_ << b;
    tabWidgets << b;
  }
  result_ = ui::form::label({}, {13, QFont::DemiBold, ui::scale::kSlate700});
  result_->setObjectName(QStringLiteral("admin_import_result"));
  selectAll_ = new QPushButton;
  selectAll_->setObjectName(QStringLiteral("admin_import_select_all"));
  selectAll_->setFlat(true);
  selectAll_->setCursor(Qt::PointingHandCursor);
  connect(selectAll_, &QPushButton::clicked, this, [this] {
    state_.selectAllShown();
    refresh();
  });
  list_ = new QListView;
  list_->setObjectName(QStringLiteral("admin_import_list"));
  list_->setModel(model_);
  list_->setItemDelegate(new EntryDelegate(model_, list_));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setUniformItemSizes(true);
  // Ticks live in the state, so the view's own selection would be a second, competing mark.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& i) { tapRow(i.row()); });
  empty_ = ui::form::label({}, {14, QFont::Normal, tok::kSlate500});
  empty_->setObjectName(QStringLiteral("admin_import_empty"));
  empty_->setAlignment(Qt::AlignCenter);
  cancel_ = ui::form::button(QStringLiteral("ยกเลิก"), ui::form::outlined(tok::kSlate500, ui::scale::kSlate200));
  cancel_->setObjectName(QStringLiteral("admin_import_cancel"));
  connect(cancel_, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
  import_ = ui::form::button(QStringLiteral("นำเข้า (0)"), ui::form::filled(tok::kBrandGreen));
  import_->setObjectName(QStringLiteral("admin_import_confirm"));
  // Closes with the state's result; with nothing ticked the click is ignored and the dialog stays
  // open.
  connect(import_, &QPushButton::clicked, this, [this] {
    if (state_.selectedIds.isEmpty()) return;
    ui::ResponsiveModal::finish(this, state_.result());
  });
  // The list and the empty notice both take the stretching space; refresh() shows one of them at a
  // time.
  mainPage_->setLayout(ui::column(
      {ui::row({icon, ui::item(title, 1), close}, 10), ui::row({ui::item(searchBox, 7), ui::item(category_, 3)}, 8),
       ui::row({ui::item(tabWidgets[0], 1), ui::item(tabWidgets[1], 1), ui::item(tabWidgets[2], 1)}, 6),
       ui::row({ui::item(result_, 1), selectAll_}, 8), ui::item(list_, 1), ui::item(empty_, 1),
       ui::row({ui::item(cancel_, 1), ui::item(import_, 1)}, 8)},
      10, {18, 16, 18, 16}));
  pages_->addWidget(mainPage_);
  pages_->setCurrentWidget(spinnerPage_);
  // Kept last: a QCoro task runs at once up to its first suspension, so load() may reach refresh()
  // before the constructor returns, and refresh() touches nearly all the widgets made above.
  startDetached(load());
}

// Clears the flag that load() and the fetch share, before the state is destroyed. The shared
// pointer keeps the flag itself readable after the dialog is gone.
AdminImportDialog::~AdminImportDialog() { *alive_ = false; }

// Copies the flag and a QPointer into the coroutine, since the dialog can be closed during the
// fetch. After the wait no member may be touched until both have been checked.
QCoro::Task<> AdminImportDialog::load() {
  QPointer<AdminImportDialog> self(this);
  std::shared_ptr<bool> alive = alive_;
  auto job = state_.fetchAdminProducts(alive);
  co_await std::move(job);
  if (!self || !*alive) co_return;
  refresh();
}

// Gives null for a filter that has no tab.
QPushButton* AdminImportDialog::tab(const QString& filter) const {
  for (QPushButton* b : tabs_)
    if (b->property("filter").toString() == filter) return b;
  return nullptr;
}

void AdminImportDialog::applyScannedCode(const QString& code) {
  // The field's change sets the search and filters.
  search_->setText(code);
  // Covers the case where the field already held the code and sent nothing while the state holds
  // another search.
  if (state_.searchText != code) {
    state_.setSearchText(code);
    refresh();
  }
}

void AdminImportDialog::tapRow(int row) {
  // The row counts in the shown list, so it is checked against the model and not against the whole
  // catalogue.
  if (row < 0 || row >= model_->rowCount()) return;
  state_.toggle(read::text(model_->entry(row).value("id")));
  refresh();
}

// Brings the widgets in line with the state. Loading comes first, then an error, then the main
// page; the first two return early and leave the main page's widgets as they were.
void AdminImportDialog::refresh() {
  if (state_.loading) {
    pages_->setCurrentWidget(spinnerPage_);
    return;
  }
  if (!state_.errorText.isEmpty()) {
    error_->setText(state_.errorText);
    pages_->setCurrentIndex(1);
    return;
  }
  pages_->setCurrentWidget(mainPage_);
  const QList<std::pair<QString, QString>> names{{AdminImportDialogState::kSingle, QStringLiteral("สินค้าเดี่ยว")},
                                                 {AdminImportDialogState::kPack, QStringLiteral("สินค้าแพ็ก")},
                                                 {AdminImportDialogState::kAll, QStringLiteral("ทั้งหมด")}};
  const int counts[] = {state_.singleCount, state_.packCount, state_.allCount};
  // A style sheet set anew restyles its button: only when the tab changed.
  const bool restyle = drawnFilter_ != state_.packFilter;
  // Empty at the start and so unequal to any filter, which makes the first pass style all three
  // tabs.
  drawnFilter_ = state_.packFilter;
  for (int i = 0; i < 3; ++i) {
    const bool on = state_.packFilter == names[i].first;
    QPushButton* b = tabs_[i];
    b->setText(QStringLiteral("%1 (%2)").arg(names[i].second).arg(counts[i]));
    if (restyle)
      b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:10px;"
                                      "font-weight:%4;padding:0 6px;}")
                           .arg(ui::css(on ? tok::kSlate900 : ui::scale::kWhite),
                                ui::css(on ? ui::scale::kWhite : tok::kSlate500),
                                ui::css(on ? tok::kSlate900 : ui::scale::kSlate200),
                                on ? QStringLiteral("700") : QStringLiteral("500")));
  }
  result_->setText(state_.resultLine());
  const bool any = state_.shownCount() > 0;
  selectAll_->setVisible(any);
  // The label names what the next press is for: clearing when all shown entries are ticked,
  // ticking them otherwise.
  const bool all = state_.allShownSelected();
  selectAll_->setText(all ? QStringLiteral("☑ ล้างทั้งหมด") : QStringLiteral("☐ เลือกทั้งหมด"));
  model_->reload();
  list_->setVisible(any);
  empty_->setVisible(!any);
  empty_->setText(state_.emptyText());
  // Counts the whole set of ticked ids, not the rows now shown.
  import_->setText(QStringLiteral("นำเข้า (%1)").arg(state_.selectedIds.size()));
  import_->setEnabled(!state_.selectedIds.isEmpty());
}

void AdminImportDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(ui::scale::kWhite));
  p.drawRoundedRect(QRectF(rect()), 20, 20);
}

QCoro::Task<std::optional<QVariantMap>> AdminImportDialog::show(QPointer<QWidget> context, QString accessToken,
                                                                QString brandId, QList<QVariantMap> categories,
                                                                QSet<QString> existingBarcodes) {
  // The parameters are taken by value because they must live on in the coroutine while the dialog
  // is open; the context may have vanished before the call.
  if (!context) co_return std::nullopt;
  ui::ResponsiveModalOptions o;
  o.asDialog = true;
  // Black at 153 of 255, which is 60 percent.
  o.barrierColor = QColor(0, 0, 0, 153);
  auto shown = ui::showResponsiveModal(
      context, [=] { return new AdminImportDialog(accessToken, brandId, categories, existingBarcodes); }, kWidth, o);
  const QVariant v = co_await std::move(shown);
  // Anything but a map, such as the empty value of a dialog left without importing, becomes
  // nullopt, so the caller has one case to test for.
  if (!v.isValid() || v.isNull() || v.typeId() != QMetaType::QVariantMap) co_return std::nullopt;
  co_return v.toMap();
}

}  // namespace qv::retail
