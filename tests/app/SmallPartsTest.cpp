/*
 * Unit tests of small helpers: choosing the machine's address from interface entries and a route
 * table, building the version text, handing files from a second program start to the running one
 * over a local socket, and parsing command-line values for the tools.
 */
#include "app/Environment.h"
#include "app/SingleInstance.h"
#include "tests/support/TestSupport.h"
#include "tools/ToolArguments.h"

#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

TEST(Environment, IPAddressPrefersEn0ThenTheDefaultRouteElseError) {
    using Entries = QList<QPair<QString, QString>>;
    const Entries both{{"eth0", "10.0.0.5"}, {"en0", "192.168.1.2"}, {"en0", "192.168.1.3"}};
    const Entries noEn0{{"lo", "127.0.0.1"}, {"eth0", "10.0.0.5"}};
    // With several en0 entries the last one wins, and en0 is preferred over the default-route
    // interface.
    EXPECT_EQ(Environment::ipAddress(both, "eth0"), "192.168.1.3");
    // Without en0, the default-route interface's entry is used; with no route name or no entries
    // the result is the text error.
    EXPECT_EQ(Environment::ipAddress(noEn0, "eth0"), "10.0.0.5");
    EXPECT_EQ(Environment::ipAddress(noEn0, ""), "error");
    EXPECT_EQ(Environment::ipAddress({}, "eth0"), "error");

    const QString routes = "Iface\tDestination\tGateway \tFlags\n"
                           "eth1\t0000A8C0\t00000000\t0001\n"
                           "eth0\t00000000\t0100A8C0\t0003\n";
    // The test expects the eth0 row to be picked rather than eth1; a table holding only the header
    // line gives an empty name.
    EXPECT_EQ(Environment::defaultRouteInterface(routes), "eth0");
    EXPECT_EQ(Environment::defaultRouteInterface("Iface\tDestination\n"), "");
}

TEST(Environment, VersionText) {
    // The first argument says whether bundle information exists; a missing short version puts its
    // key name into the text.
    EXPECT_EQ(Environment::versionText(false, {}), "Unknown Version");
    EXPECT_EQ(Environment::versionText(true, {}), "Unknown CFBundleShortVersionString");
    EXPECT_EQ(Environment::versionText(true, {{"CFBundleShortVersionString", "2.1"}}), "2.1");
    EXPECT_EQ(Environment::versionText(
                  true, {{"CFBundleShortVersionString", "2.1"}, {"NSHumanReadableCopyright", "(c) K"}}),
              "2.1  (c) K");
}

TEST(SingleInstance, ASecondStartHandsItsFilesToTheRunningOne) {
    QTemporaryDir dir;
    const QString socket = dir.filePath("instance.sock");
    SingleInstance running(socket);
    QStringList received;
    ASSERT_TRUE(running.listen([&](const QStringList& files) { received = files; }));
    SingleInstance second(socket);
    // With nobody listening on the socket, handOver returns false.
    EXPECT_FALSE(SingleInstance(dir.filePath("nobody.sock")).handOver({"a.mov"}));

    bool handed = false;
    // handOver runs on another thread so this one stays free to serve the listener while waitUntil
    // polls.
    std::unique_ptr<QThread> t(QThread::create([&] { handed = second.handOver({"/m/a.mov", "/m/b.mov"}); }));
    t->start();
    ASSERT_TRUE(kivotest::waitUntil([&] { return t->isFinished(); }));
    EXPECT_TRUE(handed);
    EXPECT_EQ(received, (QStringList{"/m/a.mov", "/m/b.mov"}));
    EXPECT_FALSE(SingleInstance(socket).listen([](const QStringList&) {})); // one listener only
}

TEST(ToolArguments, KeyValuesAndTypedValues) {
    EXPECT_EQ(ToolArguments::parseKeyValue("customerID=55")->second, QVariant("55"));
    // Only the first equals sign splits; a bracketed value becomes a list split on commas with
    // blanks trimmed, and [] an empty list.
    EXPECT_EQ(ToolArguments::parseKeyValue("a=x=y")->second, QVariant("x=y"));
    EXPECT_EQ(ToolArguments::parseKeyValue("sourceItem=[/a, /b]")->second,
              QVariant(QVariantList{"/a", "/b"}));
    EXPECT_EQ(ToolArguments::parseKeyValue("l=[]")->second, QVariant(QVariantList{}));
    // A key with no equals sign, or an empty key, gives no result.
    EXPECT_FALSE(ToolArguments::parseKeyValue("novalue").has_value());
    EXPECT_FALSE(ToolArguments::parseKeyValue("=x").has_value());

    struct Case {
        const char* kind;
        QStringList values;
        QVariant expected; // invalid: refused
    };
    // bool takes YES or false; int refuses a decimal and more than one value; array takes all
    // values; an unknown kind such as -date is refused. Every refusal must fill in the error text.
    const Case cases[] = {
        {"-bool", {"YES"}, true},         {"-bool", {"false"}, false},
        {"-bool", {"maybe"}, QVariant()}, {"-int", {"-7"}, qlonglong(-7)},
        {"-int", {"7.5"}, QVariant()},    {"-float", {"0.5"}, 0.5},
        {"-string", {"a b"}, "a b"},      {"-array", {"x", "y"}, QVariantList{"x", "y"}},
        {"-int", {"1", "2"}, QVariant()}, {"-date", {"x"}, QVariant()},
    };
    for (const Case& c : cases) {
        QString error;
        const auto v = ToolArguments::parseTypedValue(c.kind, c.values, &error);
        EXPECT_EQ(v.has_value(), c.expected.isValid()) << c.kind;
        if (v)
            EXPECT_EQ(*v, c.expected) << c.kind;
        else
            EXPECT_FALSE(error.isEmpty());
    }
    // Booleans print as 1, and lists as JSON-style text.
    EXPECT_EQ(ToolArguments::formatValue(true), "1");
    EXPECT_EQ(ToolArguments::formatValue(QVariantList{"a", 1}), "[\"a\",1]");
}
