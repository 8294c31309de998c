// Precompiled for the application and the tests. With g++ only the standard
// and Qt headers every unit includes: its precompiled headers are large and
// slow to load, so with unity builds a larger one costs more than it saves.
// clang loads a precompiled header lazily, so it also takes the widget, JSON
// and coroutine headers most units include: about a third less CPU per unity
// unit (measured, README "Build cost"); the headers past these cost more to
// load than they save.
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

#if defined(__clang__)
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QColor>
#include <QDateTime>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <qcoro/qcorotask.h>
#endif
