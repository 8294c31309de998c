// The tests' precompiled header: the application's, with GoogleTest. QTest stays
// out: Qt defines QT_TESTCASE_BUILDDIR per test folder, which would make the
// header unusable in all folders but one.
#pragma once

#include "qv_app_pch.h"

#include <gtest/gtest.h>
