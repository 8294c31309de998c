// Precompiled for the engine and the plug-ins: what the engine's interface
// header brings into every one of them, and the few Qt headers beside it.
#pragma once

#include <functional>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>
