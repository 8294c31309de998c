/*
 * Holds the banner editor's form as plain values between opening and saving. The constructor fills
 * the fields from an edited banner or leaves the defaults for a new one, hasUnsavedChanges
 * compares against that kept banner, and buildBanner turns the fields into a record. uploadedName
 * stands apart: it only reads an upload's answer and changes no field.
 */
#include "retail/add_banner_modal_state.h"

#include "core/value_reader.h"

namespace qv::retail {

AddBannerModalState::AddBannerModalState(std::optional<QVariantMap> initialBanner)
    : initial_(std::move(initialBanner)) {
  if (!initial_) return;
  const QVariantMap& b = *initial_;
  titleText = read::text(b.value("title"));
  const qint64 order = read::integerOr(b.value("sort_order"), 0);
  // A position below 1 shows as an empty field, and buildBanner reads empty text as 0, so a stored
  // 0 survives the round trip.
  positionText = order < 1 ? QString() : QString::number(order);
  linkText = read::text(b.value("link_url"));
  active = read::absent(b.value("is_active")) ? true : read::isTrue(b.value("is_active"));
  if (!read::absent(b.value("image_name"))) pictureName = read::text(b.value("image_name"));
}

QString AddBannerModalState::bannerId() const { return initial_ ? read::text(initial_->value("id")) : QString(); }

bool AddBannerModalState::hasUnsavedChanges() const {
  if (!initial_) return !pickedPicture.isEmpty() || !active;
  const QVariant was = initial_->value("is_active");
  // A missing flag counts as active, as in the constructor; otherwise an untouched banner without
  // the flag would seem changed.
  const bool wasActive = read::absent(was) ? true : read::isTrue(was);
  const QString wasName = read::text(initial_->value("image_name"));
  return active != wasActive || pictureName.value_or(QString()) != wasName || !pickedPicture.isEmpty();
}

QVariantMap AddBannerModalState::buildBanner() const {
  const QString title = titleText.isEmpty() ? kDefaultTitle : titleText;
  bool ok = false;
  const qint64 order = positionText.trimmed().toLongLong(&ok);
  return {{"image_name", pictureName ? QVariant(*pictureName) : QVariant(QMetaType::fromType<std::nullptr_t>())},
          {"title", title},
          {"link_url", linkText},
          {"sort_order", ok ? order : 0},
          {"is_active", active}};
}

std::optional<QString> AddBannerModalState::uploadedName(int status, const QVariantMap& answer) {
  if (status != 200) return std::nullopt;
  // A blank fileName counts as missing and lets image_name answer instead.
  QString name = read::trimmed(answer.value("fileName"));
  if (name.isEmpty()) name = read::trimmed(answer.value("image_name"));
  if (name.isEmpty()) return std::nullopt;
  return name;
}

}  // namespace qv::retail
