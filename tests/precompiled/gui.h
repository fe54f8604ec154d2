// The Qt headers the window's test programs include, parsed once for all of
// them (see tests/CMakeLists.txt).
#include <QtCore>
#include <QtTest>
#include <QtWidgets>
#include <memory>
#include <string>
#include <vector>
