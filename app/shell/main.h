#pragma once

#include <QStringList>

#include <qcoro/qcorotask.h>

#include "core/start_detached.h"

namespace quorvane {
class Engine;
}

namespace qv {

// The arguments the program was started with, without the program name.
const QStringList& launchArguments();

// The allocator's rules for a program that runs all day (the entry sets them
// first; glibc only, elsewhere nothing).
void tuneAllocator();
// Gives the pages of freed memory inside the allocator's heaps back to the
// system (glibc only, elsewhere nothing). It walks every free block, so it
// runs when the program rests, not on every free.
void releaseFreedMemory();

// Builds the root screen inside the engine's view after the start-up steps.
void runApp(quorvane::Engine* engine);
// The start-up steps and the root screen; resolves once it is shown.
QCoro::Task<> appMain(quorvane::Engine* engine);

// Installs the framework-error hooks (the toolkit's criticals reach the
// console first, then the error log) and the toasts' error reporter.
void installErrorHooks();

}  // namespace qv
