/*
 * Tests the in-process NotificationCenter and the bus-based DistributedNotificationCenter.
 * Observers are added with an owner QObject, a name (where an empty name matches every
 * notification) and a callback that receives a Notification carrying a name, an object and
 * userInfo. The local tests check matching, forgetting destroyed owners, removal during a post,
 * and which thread runs a callback. The distributed tests post over the session bus and filter on
 * the process id placed in the object field, because other test processes share the bus.
 */
#include "platform/DistributedNotificationCenter.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

TEST(NotificationCenter, DeliversByNameAndForgetsDestroyedOwners) {
    NotificationCenter center;
    auto owner = std::make_unique<QObject>();
    QStringList seen;
    // Here the named observer runs before the catch-all, and userInfo reaches it unchanged.
    center.addObserver(owner.get(), "A",
                       [&](const Notification& n) { seen << n.name + n.userInfo["k"].toString(); });
    center.addObserver(owner.get(), "", [&](const Notification& n) { seen << "any:" + n.name; });
    center.post("A", {}, {{"k", "1"}});
    center.post("B");
    EXPECT_EQ(seen, (QStringList{"A1", "any:A", "any:B"}));
    // Destroying the owner is enough to drop its observers; removeObserver is never called.
    owner.reset();
    seen.clear();
    center.post("A");
    EXPECT_TRUE(seen.isEmpty());
}

TEST(NotificationCenter, AnObserverRemovedDuringAPostIsNotCalled) {
    NotificationCenter center;
    QObject first, second;
    int secondCalls = 0;
    // The first observer removes the second after the post has started but before the second has
    // been called.
    center.addObserver(&first, "X", [&](const Notification&) { center.removeObserver(&second); });
    center.addObserver(&second, "X", [&](const Notification&) { ++secondCalls; });
    center.post("X");
    EXPECT_EQ(secondCalls, 0);
}

TEST(NotificationCenter, ObserversRunOnThePostingThread) {
    NotificationCenter center;
    QObject owner;
    QThread* ranOn = nullptr;
    center.addObserver(&owner, "P", [&](const Notification&) { ranOn = QThread::currentThread(); });
    // The worker thread has no event loop, so the callback can only run there if post calls
    // observers directly.
    std::unique_ptr<QThread> worker(QThread::create([&] { center.post("P"); }));
    worker->start();
    worker->wait();
    EXPECT_EQ(ranOn, worker.get());
}

TEST(DistributedNotificationCenter, CarriesNestedUserInfoToObserversOnTheMainThread) {
    DistributedNotificationCenter center;
    ASSERT_TRUE(center.isConnected()) << "the tests run on a private session bus";
    QObject owner;
    std::vector<Notification> got;
    bool onMain = false;
    // The callback records whether it was called on the main thread, which shows where delivery
    // happens.
    center.addObserver(&owner, "KivoVideoAppNotification", [&](const Notification& n) {
        if (n.object.toString() != "obj" + QString::number(QCoreApplication::applicationPid()))
            return; // another test process on the same bus
        got.push_back(n);
        onMain = MainThread::isMain();
    });
    const QVariantMap info{{"action", "SetCustomerID"},
                           {"customerID", "55"},
                           {"count", qlonglong(3)},
                           {"ok", true},
                           {"sourceItem", QVariantList{"/a", "/b"}},
                           {"nested", QVariantMap{{"deep", QVariantList{QVariantMap{{"x", 1.5}}}}}}};
    // Posting from a worker thread while delivery is checked on the main thread shows that
    // delivery crosses threads.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        center.post("KivoVideoAppNotification", "obj" + QString::number(QCoreApplication::applicationPid()),
                    info, true);
    }));
    worker->start();
    // Polls on the main thread until the notification arrives, and only then joins the worker.
    ASSERT_TRUE(kivotest::waitUntil([&] { return !got.empty(); }));
    worker->wait();
    EXPECT_TRUE(onMain);
    // Nested maps, lists, a qlonglong and a bool all come back equal to what was sent.
    EXPECT_EQ(got[0].userInfo, info);
}

TEST(DistributedNotificationCenter, UserInfoThatIsNoDictionaryIsIgnoredWithALogLine) {
    DistributedNotificationCenter center;
    QObject owner;
    // Other test processes share the bus: count only this test's notifications.
    const QString token = QString::number(QCoreApplication::applicationPid());
    int calls = 0;
    center.addObserver(&owner, "", [&](const Notification& n) { calls += n.object.toString() == token; });
    kivotest::LogCapture log;
    // Raw signals whose third argument is an array plist or not XML at all, sent past center.post.
    for (const char* bad : {"<plist><array/></plist>", "not xml at all"}) {
        QDBusMessage m = QDBusMessage::createSignal(DistributedNotificationCenter::kPath,
                                                    DistributedNotificationCenter::kInterface,
                                                    DistributedNotificationCenter::kSignal);
        m << QString("KivoVideoAppNotification") << token << QString(bad);
        QDBusConnection::sessionBus().send(m);
    }
    // A good one after the bad ones shows the bad ones have been handled.
    center.post("Done", token, {}, true);
    ASSERT_TRUE(kivotest::waitUntil([&] { return calls >= 1; })) << calls;
    // Exactly one call, the "Done" post, so neither bad signal reached an observer.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.contains("Ignoring notification KivoVideoAppNotification"));
}
