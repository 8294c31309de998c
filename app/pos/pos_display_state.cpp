/*
 * Resolves the grid's display options once at the start, each from the first source that has a
 * value. The three switches share one loop over a table of keys and member pointers, so a further
 * switch needs only a row there and a field.
 */
#include "pos/pos_display_state.h"

#include "session/preference_store.h"
#include "settings/brand_settings.h"

namespace qv {

const std::array<PosDisplayState::Flag, 3>& PosDisplayState::flags() {
  static const std::array<Flag, 3> f{{{"pos_show_product_images", &PosDisplayState::showProductImages},
                                      {"pos_show_product_names", &PosDisplayState::showProductNames},
                                      {"pos_show_barcode_products", &PosDisplayState::showBarcodeProducts}}};
  return f;
}

void PosDisplayState::loadAtStart(PreferenceStore& prefs, const QString& brandId, const QVariantMap& config) {
  for (const auto& [key, field] : flags()) {
    const QString k = QString::fromLatin1(key);
    // For store "7" the key is, for example, "pos_show_product_names_7". A stored false counts as
    // a choice and stops the fallback.
    if (const auto v = prefs.getBool(k + QStringLiteral("_") + brandId))
      this->*field = *v;
    else
      this->*field = BrandSettings::configBoolean(config, k).value_or(true);
  }
  // The text found is taken as it stands, without a check against the known sizes.
  if (const auto v = prefs.getString(QStringLiteral("pos_product_size_") + brandId))
    productTileSize = *v;
  else if (const auto g = prefs.getString(QStringLiteral("pos_product_size")))
    productTileSize = *g;
  else if (config.value("pos_product_size").typeId() == QMetaType::QString)
    productTileSize = config.value("pos_product_size").toString();
  else
    productTileSize = QStringLiteral("normal");
}

}  // namespace qv
