#pragma once

#include <QStringList>

namespace quorvane { class Engine; }

namespace qv {

// The arguments the program was started with, without the program name.
const QStringList& launchArguments();

// Builds the root screen inside the engine's view.
void runApp(quorvane::Engine* engine);

}  // namespace qv
