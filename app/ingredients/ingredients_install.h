// Registers the recipe editor with the product editor's recipe view. The
// shell's installProgramHooks calls it once.
#pragma once

namespace qv {
void installIngredients();
}
