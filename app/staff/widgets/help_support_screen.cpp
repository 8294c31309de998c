/*
 * Builds a help page as a plain widget tree: contact rows, questions that fold open, and a version
 * card. The contact texts come from environment settings with built-in defaults, and the links
 * derive from the same settings. A tap on a contact row starts openUrl as a detached coroutine,
 * which asks the platform channel first and launches second. The screen holds no state of its own
 * beyond its widgets, so openUrl needs no screen to be alive while it waits.
 */
#include "staff/widgets/help_support_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "quorvane/channel.h"
#include "staff/widgets/staff_form_parts.h"
#include "ui/colour_scale.h"
#include "ui/theme_tokens.h"

namespace qv {

namespace {
// The value is trimmed before the emptiness test, so a variable that is set but holds only spaces
// falls back just like an unset one.
QString setting(const char* name, const char* fallback) {
  const QString v = qEnvironmentVariable(name).trimmed();
  return v.isEmpty() ? QString::fromUtf8(fallback) : v;
}
}  // namespace

QString supportChatId() { return setting("QV_SUPPORT_CHAT_ID", "@quorvane"); }
// Without a configured link, the default is built from supportChatId(), so setting only the chat
// id moves the link too: an id of "@shop" gives a link ending in "~@shop". A configured link is
// used as it is and ignores the id.
QString supportChatLink() {
  const QString configured = qEnvironmentVariable("QV_SUPPORT_CHAT_LINK").trimmed();
  return configured.isEmpty() ? QStringLiteral("https://line.me/ti/p/~") + supportChatId() : configured;
}
QString supportHotline() { return setting("QV_SUPPORT_HOTLINE", "02-000-0000"); }
// Strips everything but 0-9 from the displayed number, so "02-000-0000" becomes "tel:020000000".
QString hotlineLink() {
  QString digits = supportHotline();
  digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
  return QStringLiteral("tel:") + digits;
}

// Takes the link by value because the coroutine suspends: the copy lives in its frame after the
// caller's temporary is gone. The launch call goes out only after the canLaunch reply has arrived.
QCoro::Task<> HelpSupportScreen::openUrl(QString link) {
  auto can = quorvane::Messenger::instance().invokeMethod(QStringLiteral("quorvane/url_launcher"),
                                                          QStringLiteral("canLaunch"), QVariantMap{{"url", link}});
  const quorvane::MethodReply r = co_await std::move(can);
  // Two different refusals end here: a call that failed, and a call that worked but answered
  // false. A reply without a value also reads as false.
  if (!r.ok() || !r.value.toBool()) co_return;
  auto go = quorvane::Messenger::instance().invokeMethod(QStringLiteral("quorvane/url_launcher"),
                                                         QStringLiteral("launch"), QVariantMap{{"url", link}});
  co_await std::move(go);
}

namespace {

QWidget* contactTile(const QString& action, QRgb tile, const QString& icon, std::function<void()> onTap,
                     const QString& subtitle, const QString& title, QWidget* parent, const char* name) {
  auto* w = new TapFrame(parent);
  w->setObjectName(name);
  w->onTap = std::move(onTap);
  auto* row = new QHBoxLayout(w);
  auto* i = new QLabel(icon, w);
  i->setFixedSize(40, 40);
  i->setAlignment(Qt::AlignCenter);
  // QColor::name() yields #rrggbb without the alpha byte, so the icon tile is painted opaque
  // whatever alpha the colour carries.
  i->setStyleSheet(
      QStringLiteral("background:%1;border-radius:10px;font-size:18px;").arg(QColor::fromRgba(tile).name()));
  row->addWidget(i);
  auto* texts = new QVBoxLayout;
  auto* t = new QLabel(title, w);
  t->setStyleSheet("font-weight:800;");
  auto* s = new QLabel(subtitle, w);
  // Every contact tile uses this same object name, so a lookup has to start from the tile, which
  // has its own name, and not from the screen.
  s->setObjectName("contact_subtitle");
  s->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(ui::css(ui::colors::kSlate500)));
  texts->addWidget(t);
  texts->addWidget(s);
  row->addLayout(texts, 1);
  row->addWidget(ui::form::pill(action, ui::scale::kWhite, ui::colors::kBrandGreen, w));
  return w;
}

// A question that opens to show its answer; tiles open on their own.
QWidget* faqTile(const QString& answer, const QString& question, QWidget* parent, int index) {
  auto* w = new QWidget(parent);
  w->setObjectName(QStringLiteral("faq_%1").arg(index));
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 4, 0, 4);
  auto* head = new TapFrame(w);
  auto* hl = new QHBoxLayout(head);
  hl->setContentsMargins(4, 6, 4, 6);
  auto* q = new QLabel(question, head);
  q->setWordWrap(true);
  q->setStyleSheet("font-weight:700;");
  auto* arrow = new QLabel(QStringLiteral("▾"), head);
  hl->addWidget(q, 1);
  hl->addWidget(arrow);
  auto* a = new QLabel(answer, w);
  a->setObjectName("faq_answer");
  a->setWordWrap(true);
  // Plain text keeps Qt from guessing the format, so an answer that happens to contain angle
  // brackets is shown literally.
  a->setTextFormat(Qt::PlainText);
  a->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::colors::kSlate500)));
  // An explicit hide before the page is shown makes the answer stay closed when its parents become
  // visible.
  a->setVisible(false);
  // The arrow is set after the toggle and reads the new state: open shows ▴, closed shows ▾.
  // isVisible() is also false while a parent is hidden, so this relies on running from a tap on a
  // visible page. The captured labels are children of the same tile as the head, so they go away
  // together with it.
  head->onTap = [a, arrow] {
    a->setVisible(!a->isVisible());
    arrow->setText(a->isVisible() ? QStringLiteral("▴") : QStringLiteral("▾"));
  };
  col->addWidget(head);
  col->addWidget(a);
  return w;
}

QFrame* card(QWidget* parent) {
  auto* c = new QFrame(parent);
  c->setObjectName("help_card");
  // The #help_card selector limits the border and background to the frame itself; a bare rule
  // would cascade into the labels inside. The cards share the object name so that this one rule
  // fits each of them.
  c->setStyleSheet(QStringLiteral("#help_card{background:white;border:1px solid %1;border-radius:14px;}")
                       .arg(ui::css(ui::scale::kSlate200)));
  return c;
}

}  // namespace

HelpSupportScreen::HelpSupportScreen(QWidget* parent) : QWidget(parent) {
  setObjectName("HelpSupportScreen");
  const staff_ui::TitledPage framed =
      staff_ui::buildStackedPage(this, QStringLiteral("ความช่วยเหลือและการสนับสนุน"), "help_back", 8);
  QWidget* column = framed.column;
  QVBoxLayout* col = framed.layout;

  QFrame* welcome = staff_ui::greenHeadCard(QStringLiteral("help_welcome"), column);
  auto* wl = new QVBoxLayout(welcome);
  auto* w1 = new QLabel(QStringLiteral("🎧  ศูนย์บริการลูกค้า Quorvane"), welcome);
  w1->setStyleSheet("color:white;font-weight:800;font-size:17px;");
  auto* w2 = new QLabel(QStringLiteral("เราพร้อมช่วยเหลือและดูแลร้านค้าของคุณทุกวัน"), welcome);
  w2->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::colors::kBrandGreenPale)));
  auto* w3 = ui::form::pill(QStringLiteral("🕘 เวลาทำการ: ทุกวัน 08:30 - 22:00 น."), ui::scale::kGreen900,
                            ui::colors::kBrandGreenPale, welcome);
  wl->addWidget(w1);
  wl->addWidget(w2);
  wl->addWidget(w3);
  col->addWidget(welcome);

  col->addWidget(staff_ui::sectionTitle(QStringLiteral("🛟"), QStringLiteral("ช่องทางติดต่อเจ้าหน้าที่"),
                                        ui::colors::kSlate900, column));
  auto* contacts = card(column);
  auto* cl = new QVBoxLayout(contacts);
  // The subtitle is read once, when the page is built, while the link is worked out again on each
  // tap inside the lambda.
  cl->addWidget(contactTile(
      QStringLiteral("แชทเลย"), ui::colors::kBrandGreenPale, QStringLiteral("💬"),
      [] { startDetached(openUrl(supportChatLink())); },
      QStringLiteral("ID: ") + supportChatId() + QStringLiteral(" (ตอบกลับเร็วที่สุด)"), QStringLiteral("LINE ติดต่อเจ้าหน้าที่"),
      contacts, "contact_chat"));
  auto* line = new QFrame(contacts);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::scale::kSlate200)));
  cl->addWidget(line);
  // The row shows the hotline as configured, hyphens included, but opens the digits-only form from
  // hotlineLink().
  cl->addWidget(contactTile(
      QStringLiteral("โทร"), ui::scale::kBlue100, QStringLiteral("📞"), [] { startDetached(openUrl(hotlineLink())); },
      supportHotline(), QStringLiteral("โทรศัพท์สายด่วน"), contacts, "contact_phone"));
  col->addWidget(contacts);

  col->addWidget(
      staff_ui::sectionTitle(QStringLiteral("❓"), QStringLiteral("คำถามที่พบบ่อย (FAQ)"), ui::colors::kSlate900, column));
  auto* faq = card(column);
  auto* fl = new QVBoxLayout(faq);
  fl->addWidget(faqTile(QStringLiteral("เข้าที่เมนู \"ตั้งค่าร้าน\" จากแถบเมนูด้านซ้าย เพื่อแก้ไขชื่อร้าน โลโก้ และข้อมูลภาษีได้ตลอดเวลา"),
                        QStringLiteral("วิธีเปลี่ยนชื่อร้านค้าหรือข้อมูลร้าน"), faq, 1));
  fl->addWidget(faqTile(QStringLiteral("ตรวจสอบว่าเปิด Bluetooth/LAN ของเครื่องพิมพ์แล้ว จากนั้นไปที่ \"ตั้งค่าใบเสร็จ\" "
                                       "เพื่อเชื่อมต่อหรือทดสอบพิมพ์ใบเสร็จใหม่อีกครั้ง"),
                        QStringLiteral("เครื่องพิมพ์ใบเสร็จไม่ตอบสนองทำอย่างไร?"), faq, 2));
  fl->addWidget(faqTile(QStringLiteral("แอป Quorvane มีระบบ Local Database สำรอง สามารถเปิดบิลและรับออเดอร์ได้ต่อเนื่อง "
                                       "และระบบจะซิงก์ขึ้นคลาวด์อัตโนมัติเมื่ออินเทอร์เน็ตกลับมา"),
                        QStringLiteral("การใช้งานแบบออฟไลน์ (เมื่อเน็ตหลุด)"), faq, 3));
  col->addWidget(faq);

  col->addWidget(
      staff_ui::sectionTitle(QStringLiteral("ℹ"), QStringLiteral("ข้อมูลระบบและเวอร์ชัน"), ui::colors::kSlate900, column));
  auto* version = card(column);
  auto* vl = new QHBoxLayout(version);
  // The version is a literal here and is not read from the build, so a release has to change this
  // text as well.
  auto* v1 = new QLabel(QStringLiteral("⌨  Quorvane POS v2.2.25"), version);
  v1->setObjectName("version_label");
  v1->setStyleSheet("font-weight:700;");
  auto* v2 = new QLabel(QStringLiteral("Stable Edition"), version);
  v2->setStyleSheet(QStringLiteral("color:%1;font-weight:700;").arg(ui::css(ui::colors::kBrandGreen)));
  vl->addWidget(v1, 1);
  vl->addWidget(v2);
  col->addWidget(version);
  // The stretch takes up the spare height, so the cards stay together at the top of a tall window.
  col->addStretch(1);
}

}  // namespace qv
