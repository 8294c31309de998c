// Thai for the few toolkit texts the program shows: the file dialog (its
// labels, buttons, tool tips, side bar, column heads and questions) and the
// standard dialog buttons. Debian ships the toolkit without a Thai
// translation, so the program carries its own; texts it does not list stay
// as the toolkit writes them. Key names of shortcuts ("Alt+Left") are never
// translated: the toolkit reads them back as keys.
#pragma once

#include <QTranslator>

namespace qv::ui {

class ToolkitThaiTranslator : public QTranslator {
  Q_OBJECT
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                    int n = -1) const override;
};

// Installs the translator on the application once per process; later
// calls do nothing. True when it is installed.
bool installToolkitThai();

}  // namespace qv::ui
