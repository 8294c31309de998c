// The sync status dialog's own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::sync_palette {}  // namespace qv::sync_palette
