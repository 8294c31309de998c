// How the product grid shows the catalogue: pictures, names, barcode
// products and the tile size. Each comes from this device's own choice for
// the store first, then the store's configuration, then the default.
#pragma once

#include <QString>
#include <QVariantMap>
#include <array>
#include <utility>

namespace qv {

class PreferenceStore;

class PosDisplayState {
 public:
  // The three shown/hidden switches: the key of each in the store's config
  // (and, followed by "_<store id>", of this device's preference).
  using Flag = std::pair<const char*, bool PosDisplayState::*>;
  static const std::array<Flag, 3>& flags();

  // The options at the screen's start: this device's per-store value, then
  // the store's cached config (a boolean; for the tile size a text; the tile
  // size also looks at this device's value for every store first), then the
  // defaults.
  void loadAtStart(PreferenceStore& prefs, const QString& brandId, const QVariantMap& cachedConfig);

  bool showProductImages = true;
  bool showProductNames = true;
  bool showBarcodeProducts = true;
  // "small", "normal" or "large".
  QString productTileSize = QStringLiteral("normal");
};

}  // namespace qv
