/*
 * Drives KivoPhotoQueryController searches over a temporary folder whose names probe the matching
 * rules: case variants, a near-miss prefix, a hidden file, xml sidecars and a file in a subfolder.
 * The search helper builds the request dictionary, starts the search and sorts
 * controller.response(). SearchReceiver gets doneSearchOperation with the request and records what
 * the controller held at that moment, so the tests can check that the delegate saw the same
 * results.
 */
#include "storage/KivoPhotoQueryController.h"
#include "tests/storage/StorageTestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace storagetest;

namespace {
class SearchReceiver : public QObject {
    Q_OBJECT
public:
    KivoPhotoQueryController* controller = nullptr;
    QList<QVariantMap> requests;
    QStringList seen;
public slots:
    // Called once per search, including searches that find nothing or have no path.
    void doneSearchOperation(const QVariantMap& request) {
        requests << request;
        seen = controller->response();
    }
};

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        receiver.controller = &controller;
        for (const char* name :
             {"ABC123_1.mov", "abc123_2.mp4", "ABC123.xml", "XYZ_1.mov", "abc123", ".abc123_3.mov",
              "ABC1234_1.mov", "abc123.MOV.XML", "ABC123_old/abc123_9.mov"})
            touch(dir.filePath(name));
    }
    // An empty path means the fixture folder. An invalid keys value leaves searchKey out, and the
    // tests expect every candidate in that case.
    QStringList search(const QVariant& keys, const QString& path = {}) {
        QVariantMap request{{"searchPath", path.isEmpty() ? dir.path() : path},
                            {"delegate", QVariant::fromValue<QObject*>(&receiver)}};
        if (keys.isValid())
            request.insert("searchKey", keys);
        controller.startSearchActionWithParam(request);
        QStringList found = controller.response();
        found.sort();
        return found;
    }
    QTemporaryDir dir;
    KivoPhotoQueryController controller;
    SearchReceiver receiver;
};
} // namespace

// The expected lists show that abc123 takes ABC123_1.mov, abc123_2.mp4 and abc123, but not
// ABC1234_1.mov, the xml files, the hidden name or the file in the subfolder. An empty list or a
// non-text key matches nothing.
TEST_F(SearchTest, MatchesCustomerPartIgnoringCase) {
    const QString d = dir.path() + '/';
    struct Case {
        QVariant keys;
        QStringList expected;
    };
    const Case cases[] = {
        {QStringList{"abc123"}, {d + "ABC123_1.mov", d + "abc123", d + "abc123_2.mp4"}},
        {QVariantList{"nobody", "xyz"}, {d + "XYZ_1.mov"}},
        {QString("XYZ"), {d + "XYZ_1.mov"}},
        {QStringList{}, {}},
        {42, {}},
        {QVariant(),
         {d + "ABC1234_1.mov", d + "ABC123_1.mov", d + "XYZ_1.mov", d + "abc123", d + "abc123_2.mp4"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(search(c.keys), c.expected) << c.keys.toString().toStdString();
        EXPECT_EQ(receiver.seen.size(), c.expected.size());
    }
    EXPECT_EQ(receiver.requests.size(), qsizetype(std::size(cases)));
    // param() is empty again after each search completes.
    EXPECT_FALSE(controller.param().has_value());
}

// A missing folder, a file given as the folder, and no path at all each still call the delegate
// once, with an empty result.
TEST_F(SearchTest, MissingFolderStillReportsOnce) {
    EXPECT_TRUE(search(QStringList{"abc123"}, dir.filePath("nope")).isEmpty());
    EXPECT_TRUE(search(QStringList{"abc123"}, dir.filePath("ABC123_1.mov")).isEmpty());
    controller.startSearchActionWithParam({{"delegate", QVariant::fromValue<QObject*>(&receiver)}});
    EXPECT_TRUE(controller.response().isEmpty());
    ASSERT_EQ(receiver.requests.size(), 3);
    EXPECT_EQ(receiver.requests[0].value("searchPath").toString(), dir.filePath("nope"));
    controller.startSearchActionWithParam({}); // no delegate: nothing to call, nothing breaks
}

#include "SearchTest.moc"
