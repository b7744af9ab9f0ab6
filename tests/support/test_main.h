#pragma once

// The test classes of one folder link into one program. CTest still starts each class in a process of its own (by
// name, or through a link named after it), so every class keeps its own application object, settings and timing.

#include <QApplication>
#include <QCoreApplication>
#include <QtTest>

namespace corvanta_test {

using TestRun = int (*)(int argc, char** argv);

/// Records the class of the test file `sourceFile`, to be run under that file's base name (tst_xxx).
bool registerTest(const char* sourceFile, TestRun run);
/// The base name of `sourceFile` without its extension: the name CTest and the links know the class by.
QString testName(const char* sourceFile);

} // namespace corvanta_test

#define CORVANTA_TEST_MAIN_WITH(TestObject, Application)                                                               \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool corvantaTestRegistered##TestObject                                                     \
        = corvanta_test::registerTest(__FILE__, [](int argc, char** argv) {                                            \
              QTest::Internal::callInitMain<TestObject>();                                                             \
              Application app(argc, argv);                                                                             \
              app.setAttribute(Qt::AA_Use96Dpi, true);                                                                 \
              app.setApplicationName(corvanta_test::testName(__FILE__));                                               \
              TestObject tc;                                                                                           \
              QTest::setMainSourcePath(__FILE__);                                                                      \
              return QTest::qExec(&tc, argc, argv);                                                                    \
          });                                                                                                          \
    }

/// In place of QTEST_MAIN: the class runs with a QApplication.
#define CORVANTA_TEST_MAIN(TestObject) CORVANTA_TEST_MAIN_WITH(TestObject, QApplication)
/// In place of QTEST_GUILESS_MAIN: the class runs with a QCoreApplication.
#define CORVANTA_TEST_GUILESS_MAIN(TestObject) CORVANTA_TEST_MAIN_WITH(TestObject, QCoreApplication)
