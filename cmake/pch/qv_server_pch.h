// The local server's precompiled header (built with QT_NO_KEYWORDS, so the
// application's cannot be shared): the few headers every unit includes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
