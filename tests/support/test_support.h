// Helpers shared by every test program.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

namespace qvtest {

// Runs the event loop until the task has finished, at most timeoutMs, and
// returns its value. A task that does not finish in time fails the test.
template <typename T>
T await(QCoro::Task<T>&& task, int timeoutMs = 30000);
void await(QCoro::Task<>&& task, int timeoutMs = 30000);

// Spins the event loop until pred() holds or timeoutMs of real time passed.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 10000);
// Lets queued events run once (posted calls, zero timers).
void processEvents(int rounds = 3);

// Folder for screenshots and other artefacts a person can look at.
QString artifactDir();
// Grabs the widget as a PNG into the artefact folder; returns the path.
QString grab(QWidget* widget, const QString& name);

// Root of the source tree (for fixtures).
QString sourceDir();

bool timedOut();

// Resident anonymous memory of this process in MiB, from /proc/self/status
// (-1 when it cannot be read).
double residentAnonMiB();

}  // namespace qvtest

#include "support/test_support_impl.h"
