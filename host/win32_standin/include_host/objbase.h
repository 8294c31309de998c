/* Stand-in: the calls of this header are declared with <windows.h>. */
#pragma once
#include <windows.h>
