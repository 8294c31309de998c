// Test seam: sees every save dialog the sharing plug-in opens.
#pragma once

#include <functional>

class QFileDialog;

namespace qvshare {
__attribute__((visibility("default"))) void setDialogObserverForTesting(std::function<void(QFileDialog*)> observer);
}
