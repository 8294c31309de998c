/*
 * Keeps one program-wide builder in a static made on first use; buildMasterEditor gives null until
 * a builder is set.
 */
#include "menu/master_editor.h"

namespace qv::menu {

namespace {
MasterEditorBuilder& builder() {
  static MasterEditorBuilder b;
  return b;
}
}  // namespace

void setMasterEditorBuilder(MasterEditorBuilder build) { builder() = std::move(build); }

bool hasMasterEditor() { return bool(builder()); }

QWidget* buildMasterEditor(MasterEditorParams params) { return builder() ? builder()(std::move(params)) : nullptr; }

}  // namespace qv::menu
