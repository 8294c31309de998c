// Test seam: sees every file dialog the plug-in opens, so a test can pick a
// file and accept it as a user would.
#pragma once

#include <functional>

class QFileDialog;

namespace qvfileselector {
__attribute__((visibility("default"))) void setDialogObserverForTesting(std::function<void(QFileDialog*)> observer);
}
