// Where the onboarding wizard's templates come from and how their rows are
// read: the maker API's "/onboarding/templates", else the hosted backend's
// five template tables (the photo library becoming a store type of its own),
// the picture link rule, and the built-in picture of the "other" store type.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

class QObject;

namespace qv::onboarding {

inline constexpr qint64 kPhotoStoreTypeId = 9999;
inline constexpr qint64 kPhotoProductIdBase = 90000;
inline const QString kOtherStoreTypeName = QStringLiteral("อื่นๆ");
inline const QString kGeneralCategory = QStringLiteral("ทั่วไป");
inline const QString kPhotoProductName = QStringLiteral("เมนูรูปภาพ");
inline const QString kPhotoBannerTitle = QStringLiteral("เมนูหลากหลาย อร่อยครบจบในที่เดียว");
inline const QString kHostedUnreachable = QStringLiteral("ไม่สามารถเชื่อมต่อดึงข้อมูลจากฐานข้อมูลได้");
inline const QString kLoadFailedPrefix = QStringLiteral("เกิดข้อผิดพลาดในการโหลดข้อมูล: ");
// The photo library's banner: one of the drawn template pictures on the image host.
inline const QString kPhotoBannerPath = QStringLiteral("templates/photo/banner.jpg");

struct TemplateLists {
  QList<QVariantMap> storeTypes, products, banners;
};

// One answer of a read: its status (0: none came) and body, or the
// transport's error.
struct TemplateAnswer {
  int status = 0;
  QByteArray body;
  QString error;
};

// The maker API's answer when it is usable (200, success true, store types).
std::optional<TemplateLists> shapePrimaryTemplates(const TemplateAnswer& answer);
// The five hosted reads (store types, products, banners, photo categories,
// photo pictures); throws std::runtime_error with the failure's text.
TemplateLists shapeHostedTemplates(const TemplateAnswer& types, const TemplateAnswer& products,
                                   const TemplateAnswer& banners, const TemplateAnswer& photoCategories,
                                   const TemplateAnswer& photos);

// The link of a stored picture by the one picture rule (core/picture_link.h).
QString formatOnboardingImageUrl(const QString& link);
// The "other" store type's picture (a 160 x 160 JPEG), made once.
const QByteArray& kOtherStoreTypeIconBytes();
bool usesOtherIcon(const QVariantMap& storeType);

// The templates: the maker API (4 s), else the hosted tables (8 s for the
// five together). Throws with the failure's text.
QCoro::Task<TemplateLists> loadTemplates(QPointer<QObject> owner);

}  // namespace qv::onboarding
