// The shared library the engine loads; its code lives in the feature
// libraries linked into it whole (the entry point is in shell/main.cpp).
