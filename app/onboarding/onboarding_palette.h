// The colours of the store set-up and the wizard that are not theme tokens.
#pragma once

#include <QRgb>

#include "ui/colour_scale.h"
#include "ui/theme_tokens.h"

namespace qv::onboarding::palette {
inline constexpr QRgb kWarmPage = 0xFFFAF9F6;
inline constexpr QRgb kSetupPage = 0xFFF3F4F6;
inline constexpr QRgb kDeselectRed = ui::scale::kRed500;
inline constexpr QRgb kChipSlate = ui::colors::kSlate800;
inline constexpr QRgb kPictureGround = 0xFFF3F4F7;
}  // namespace qv::onboarding::palette
