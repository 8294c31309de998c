// Precompiled for the application and the tests: the standard and Qt headers
// every unit includes, and no more. With unity builds a larger header costs
// more than it saves (loading it outweighs parsing it once per unit) and
// raises every compile's memory; whole-module headers cost most of all.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
