// Precompiled for the test programs: the application's header and, with
// clang, GoogleTest, Qt Test and what most test sources include beside them
// (about 40 % less CPU per test unit, README "Build cost").
#pragma once

#include "qv_app_pch.h"

#if defined(__clang__)
#include <chrono>

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>
#endif
