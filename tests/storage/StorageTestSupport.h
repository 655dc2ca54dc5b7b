#pragma once
// Fixtures for the storage tests.
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

namespace storagetest {

// Creates a file (and its folders) with the given content.
void touch(const QString& path, const QByteArray& content = "x");

using kivotest::ScopedEnv;

// Collects what is written to standard error (the file descriptor) while it lives.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    QByteArray text();

private:
    int m_saved = -1;
    QTemporaryDir m_dir;
};

// A bundle folder whose libexec holds the program's scripts plus any test scripts.
class TestBundle {
public:
    TestBundle();
    ~TestBundle();
    void addScript(const QString& name, const QByteArray& text);
    QTemporaryDir dir;
    QString bundle;
};

} // namespace storagetest

#include <ostream>
// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
