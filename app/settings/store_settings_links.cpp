/*
 * Keeps the links in one function-local static, built on first use; setting them replaces the
 * whole set.
 */
#include "settings/store_settings_links.h"

namespace qv {

namespace {
StoreSettingsLinks& links() {
  static StoreSettingsLinks l;
  return l;
}
}  // namespace

void setStoreSettingsLinks(StoreSettingsLinks l) { links() = std::move(l); }
const StoreSettingsLinks& storeSettingsLinks() { return links(); }

}  // namespace qv
