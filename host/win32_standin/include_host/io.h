/* Stand-in for the C runtime's descriptor calls the host uses. */
#pragma once
#include <stdio.h>
#include <unistd.h>

static inline int _fileno(FILE* stream) { return fileno(stream); }
static inline int _dup2(int from, int to) { return dup2(from, to); }
