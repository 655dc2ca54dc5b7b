// Every unit test runs inside a QApplication (offscreen), like the program.
#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

// A test executable may make its own application object (one of a subclass) by defining this.
__attribute__((weak)) QApplication* kivoTestCreateApplication(int& argc, char** argv);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    std::unique_ptr<QApplication> app(kivoTestCreateApplication ? kivoTestCreateApplication(argc, argv)
                                                                : new QApplication(argc, argv));
    app->setApplicationName("Kivo-Video");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
