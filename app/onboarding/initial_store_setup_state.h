// The first-store set-up's state: what the screen was opened with, the first
// menu and the table count, the session loading, the two submissions (the
// save with the menu, the skip with ten tables) and the hand-over to the
// store's POS. It draws nothing; the screen shows it and asks the questions
// (the skip confirmation) through its hooks.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace qv::onboarding {

// The seven optional inputs, in the order the screen takes them.
struct SetupInputs {
  std::optional<QString> userId, fullName, phone, shopName, shopPhone, brandId, accessToken;
  static SetupInputs fromParams(const QVariantMap& params);
};

// The placeholder id of a store that does not exist yet.
inline const QString kNewBrandSetup = QStringLiteral("new_brand_setup");
// The store the back arrow's preview POS opens when no store is known.
inline const QString kPreviewBrand = QStringLiteral("test_brand_preview");
inline const QString kCreatingMessage = QStringLiteral("กำลังสร้างร้านค้า โต๊ะ และเมนูอาหารของคุณ...");
inline const QString kSkippingMessage = QStringLiteral("กำลังจัดเตรียมร้านค้าและสร้างโต๊ะเริ่มต้น 10 โต๊ะ...");
inline const QString kNeedOneItem = QStringLiteral("กรุณาเพิ่มรายการอาหารอย่างน้อย 1 รายการก่อนเริ่มต้นใช้งานครับ");
inline const QString kSaveFailedPrefix = QStringLiteral("บันทึกข้อมูลไม่สำเร็จ: ");
inline const QString kConnectFailed = QStringLiteral("เชื่อมต่อระบบไม่สำเร็จ");
inline const QString kSignInAgain = QStringLiteral("กรุณาเข้าสู่ระบบใหม่");
inline const QString kSkipDone = QStringLiteral("🚀 ข้ามขั้นตอนสำเร็จ! ระบบสร้าง 10 โต๊ะให้เรียบร้อยแล้ว");
inline constexpr int kMaxSetupTables = 500;
inline constexpr int kSkipTables = 10;

// The success toast of a save.
QString setupDoneText(int tables, int items);

// Pure rules, shared with the tests.
namespace setup {
// The category name of an item: the given name trimmed, else the name of the
// category list's entry with that id, else empty.
QString categoryName(const QList<QVariantMap>& categories, const QVariant& categoryId, const QString& name = {});
// One item of the first menu as it is sent.
QVariantMap menuItem(const QVariantMap& item, const QList<QVariantMap>& categories);
// The picture link of an item's image_name; empty for none.
QString imageLink(const QVariant& imageName);
// The new-owner path: a user id and a shop name.
bool newOwnerPath(const SetupInputs& in);
// A typed or stepped count kept within 1 and the most tables.
int boundedTables(int count);
}  // namespace setup

class InitialStoreSetupScreenState : public QObject {
  Q_OBJECT
 public:
  explicit InitialStoreSetupScreenState(SetupInputs inputs, QObject* parent = nullptr);
  ~InitialStoreSetupScreenState() override;

  const SetupInputs& inputs() const { return inputs_; }
  std::optional<QString> brandId;
  std::optional<QString> accessToken;
  QList<QVariantMap> menuItems;
  QList<QVariantMap> categories;
  int tableCount = 10;
  bool submitting = false;
  QString progressMessage = kCreatingMessage;

  // The screen sets these: the widget toasts are shown on, the skip
  // question (true: go on; false or none: stay), and where the hand-over
  // ends (the POS of the store).
  QWidget* context = nullptr;
  std::function<QCoro::Task<std::optional<bool>>()> confirmSkip;
  std::function<void(QString brandId)> openPos;

  void setMounted(bool mounted) { mounted_ = mounted; }
  bool mounted() const { return mounted_; }

  QCoro::Task<> initSessionData();
  QCoro::Task<> submitSetup();
  QCoro::Task<> skipToPos();
  QString getCategoryName(const QVariant& categoryId, const QString& name = {}) const;
  QString resolveImageUrl(const QVariant& imageName) const { return setup::imageLink(imageName); }

  // The editor's save: the item with its category name settled, appended.
  void addMenuItem(const QVariantMap& product);
  void removeMenuItem(qsizetype index);
  // A category the editor's category manager made; ignored when known or
  // without an id.
  void addCategory(const QVariantMap& category);
  void setTableCount(int count);
  // The store id the product editor uploads into.
  QString editorBrandId() const;

  // Answer object of a 2xx; throws with the server's error text otherwise.
  static QCoro::Task<QVariantMap> postJson(QString url, QVariantMap body, QString token, QString brandId);

 signals:
  void changed();

 private:
  // What the hand-over stores, copied out of the state before the first wait.
  struct HandOver {
    QString brand, token;
    bool skip = false;
    std::optional<QString> userId, fullName, phone;
  };
  QCoro::Task<> submit(bool skip);
  // The storage steps of a finished set-up; they read nothing of the state.
  static QCoro::Task<> handOver(HandOver h);
  SetupInputs inputs_;
  bool mounted_ = true;
};

}  // namespace qv::onboarding
