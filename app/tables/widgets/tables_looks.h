// The table dialogs' looks of the kit's pieces, beside their palette.
#pragma once

#include "ui/widgets/form_kit.h"

namespace qv::tables_looks {

// The head of the table management sheets (the table form, the zones): a
// title over a subtitle, no mark, a flat close button centred beside them.
inline ui::form::HeaderLook sheetHead() {
  ui::form::HeaderLook look;
  look.title = {18, 800};
  look.subtitle = {12, QFont::Normal, ui::scale::kSlate500};
  look.titleFit = look.subtitleFit = ui::form::Fit::Natural;
  look.spacing = 8;
  look.textSpacing = 2;
  look.closeGround = 0;
  look.alignEndTop = false;
  return look;
}

}  // namespace qv::tables_looks
