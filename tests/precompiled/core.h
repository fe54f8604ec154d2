// The Qt headers every test program of the core includes, parsed once for all
// of them (see tests/CMakeLists.txt).
#include <QtCore>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>
