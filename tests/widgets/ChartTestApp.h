#pragma once
// Chart tests need a QApplication (fonts, widgets); make one unless the test program already has it.

#include <QApplication>

namespace kel::test {

inline void EnsureQtApp() {
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_widgets";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing a QApplication down among the exit-time statics crashes in Qt.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

} // namespace kel::test
