#pragma once

#include "XvfbDisplay.h"

#include <QApplication>
#include <QTest>

#include <cstdio>

// The main of a test that runs on an Xvfb of its own, with Qt on X. Without the display the
// test fails: a skip would pass unseen, and scripts/setup installs Xvfb.
template <typename Test> int runTestOnXvfb(int argc, char** argv) {
    XvfbDisplay display;
    if (!display.running()) {
        std::fprintf(stderr, "FAIL: Xvfb does not start (scripts/setup installs it)\n");
        return 1;
    }
    qputenv("DISPLAY", display.name().toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}
