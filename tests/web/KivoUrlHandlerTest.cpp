/*
 * Exercises KivoUrlHandler end to end against a local TestHttpServer whose URLs SetUp writes into
 * temporary preferences. A test posts the start notification, the handler sends its request, and
 * Announcements records the Upload notifications that come back, so a test can wait for success or
 * failure and then inspect both the recorded request and the outcome's user info. Parameterized
 * suites cover several areas: query strings and multipart bodies byte for byte, how each server
 * answer is classified on both the asynchronous and synchronous paths, and refusals that send
 * nothing. Other tests cover the watchdog timer and the sender and delegate callbacks that replace
 * notifications.
 */
#include "web/KivoUrlHandler.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "tests/support/TestSupport.h"
#include "tests/web/WebTestSupport.h"
#include "web/KivoPostBody.h"
#include "web/WebPrefKeys.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QNetworkReply>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {
// Separates form parts; each part written by field() ends with it, so a whole body starts with one
// delimiter and has one more after every part.
const QByteArray kDelimiter = "\r\n--0xKhTmLbOuNdArY\r\n";

// One form part as the handler is expected to write it: the disposition header, a blank line, the
// raw value, then the delimiter that closes it. For example, field("ids", "C1") ends in "C1"
// followed by the delimiter.
QByteArray field(const QByteArray& name, const QByteArray& value) {
    return "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + kDelimiter;
}

// A real 4x4 red PNG, so the png case uploads genuine image bytes rather than arbitrary ones.
QByteArray pngBytes() {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What the handler announced, in order.
struct Announcements : QObject {
    // Observes the default center and keeps only notifications whose name begins with Upload,
    // leaving out the start notification the tests post themselves, so posted holds just the
    // replies, in arrival order.
    Announcements() {
        NotificationCenter::defaultCenter().addObserver(this, {}, [this](const Notification& note) {
            if (note.name.startsWith("Upload") && note.name != kUploadStartNotification)
                posted << note;
        });
    }
    QStringList names() const {
        QStringList n;
        for (const Notification& note : posted)
            n << note.name;
        return n;
    }
    // Done alone is not the end: the email test sees done first and success after it, so waiting
    // stops only at success or failure.
    bool ended() const {
        return names().contains(kUploadSuccessNotification) || names().contains(kUploadFailNotification);
    }
    // Cleared by uploadByBothPaths between runs; otherwise the second run's wait would see the
    // first run's outcome.
    QList<Notification> posted;
};

class KivoUrlHandlerTest : public ::testing::Test {
protected:
    // Points the email service, the RW5 host and the upload host at the local server.
    // PostsTheTransitFields sends lowercase kivotransit against the KivoTransit value set here and
    // still succeeds, so the site match is expected to ignore case.
    void SetUp() override {
        prefs->setObject(server.url("/api"), sPrefWebEmailServiceUrl);
        prefs->setObject(server.url("/"), sPrefWebRW5ServiceHost);
        prefs->setObject(server.url(), sPrefWebUploadServiceHost);
        prefs->setObject("KivoTransit", sPrefWebTransitSiteValue);
        // Default answer that parses as status OK with a message, so uploads succeed unless a test
        // replaces it.
        server.answer.body = "<response><status>OK</status><message>Sent</message></response>";
    }

    // Posts the start notification and waits for the outcome; the outcome's name and user info.
    std::pair<QString, QVariantMap> upload(const QVariantMap& info, int timeoutMs = 10000) {
        NotificationCenter::defaultCenter().post(kUploadStartNotification, {}, info);
        // EXPECT rather than ASSERT, so a timeout still falls through and returns whatever was
        // posted.
        EXPECT_TRUE(kivotest::waitUntil([&] { return notes.ended(); }, timeoutMs));
        // With nothing posted, an empty pair is returned instead of reading last() of an empty
        // list.
        if (notes.posted.isEmpty())
            return {};
        return {notes.posted.last().name, notes.posted.last().userInfo};
    }

    // The same upload by the asynchronous and the synchronous path, each with the notes cleared
    // before; `check` gets the outcome's name and user info.
    template <class Check> void uploadByBothPaths(Check check) {
        // Asynchronous first, then synchronous; SCOPED_TRACE marks which mode a failed check came
        // from.
        for (const bool async : {true, false}) {
            SCOPED_TRACE(async);
            notes.posted.clear();
            handler.fDoAsync = async;
            const auto [outcome, response] = upload(emailInfo());
            check(outcome, response);
        }
    }

    // Has no custom fuse action, so it takes the email-service path: a GET to the email URL with
    // fuseaction=customapps.deduv. The ampersand, plus and at sign check that query values are
    // escaped.
    static QVariantMap emailInfo() {
        return {{"edUser", "op"},
                {"edPasswd", "pw"},
                {"edEventName", "Smith & Sons"},
                {"edViruzezInfo",
                 QVariantMap{{"prefCustomerIdKey", "C1"}, {"emails", QStringList{"a@x.com", "b+c@y.com"}}}}};
    }

    // The Upload.RW5 fuse action selects a multipart POST to index.php on the RW5 host. Both
    // emails {"a"} and email "b" are given; the expected body in MultipartFileTest joins them as
    // "a,b".
    QVariantMap rw5Info(const QString& file) const {
        return {{"edUser", "op"},
                {"edPasswd", "pw"},
                {"edFileName", file},
                {"edViruzezInfo", QVariantMap{{"prefCustomFuseAction", "Upload.RW5"},
                                              {"prefCustomerIdKey", "C1"},
                                              {"emails", QStringList{"a"}},
                                              {"email", "b"}}}};
    }

    kivotest::TempDefaults prefs;
    // Temporary log folder, where the handler writes the inspection copies that the tests read
    // back.
    webtest::TempLogFolder logs;
    // Holds the files that tests write and then upload.
    QTemporaryDir files;
    // Records each request in requests and replies with whatever answer holds at the time.
    webtest::TestHttpServer server;
    Announcements notes;
    // Declared after notes, so the language constructs it after the observer and destroys it
    // before the observer.
    KivoUrlHandler handler;
};

struct QueryCase {
    const char* label;
    QVariantMap keys;
    QString expected; // after the base URL
};

// gtest prints this label for a failed case instead of dumping the struct's bytes.
void PrintTo(const QueryCase& c, std::ostream* os) {
    *os << c.label;
}

class QueryStringTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(QueryStringTest, BuildsTheUrl) {
    kivotest::LogCapture log;
    const QueryCase& c = GetParam();
    EXPECT_EQ(KivoUploadRequest::buildCustomURLString({{"baseUrl", "http://h/api"}, {"keys", c.keys}}),
              "http://h/api" + c.expected);
}

// Keys come out in key order because QVariantMap is sorted, and string lists are joined with
// unescaped commas. The number 5 is dropped, and an empty map adds no question mark. Values are
// escaped as URL components after trimming: " Zoë\n" becomes Zo%C3%AB, and "Smith & Sons" becomes
// Smith%20%26%20Sons.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryStringTest,
    ::testing::Values(
        QueryCase{"pairs",
                  {{"fuseaction", "customapps.deduv"}, {"emails", QStringList{"a", "b"}}},
                  "?emails=a,b&fuseaction=customapps.deduv"},
        QueryCase{"number left out", {{"count", 5}, {"a", "x"}}, "?a=x"}, QueryCase{"no pairs", {}, ""},
        QueryCase{"values are form components",
                  {{"event", "Smith & Sons"}, {"q", "a=b?c/d"}, {"email", "a+b@c.com"}, {"name", " Zoë\n"}},
                  "?email=a%2Bb%40c.com&event=Smith%20%26%20Sons&name=Zo%C3%AB&q=a%3Db%3Fc%2Fd"}),
    [](const auto& param) {
        // gtest test names allow only letters, digits and underscores, so spaces in the label
        // become underscores.
        QString name = QString::fromLatin1(param.param.label);
        name.replace(' ', '_');
        return name.toStdString();
    });

TEST(KivoPostBody, FieldsAreWrittenByteForByte) {
    // A single field yields the leading delimiter, then its header, a blank line, the value and
    // the closing delimiter.
    EXPECT_EQ(
        KivoUploadRequest::buildCustomPostBodyData({{"fuseaction", "transit.upload"}}),
        QByteArray("\r\n--0xKhTmLbOuNdArY\r\nContent-Disposition: form-data; name=\"fuseaction\"\r\n\r\n"
                   "transit.upload\r\n--0xKhTmLbOuNdArY\r\n"));
    kivotest::LogCapture log;
    // The number is dropped with a log line, and the raw byte array is copied unchanged. The list
    // becomes "a,b", and " x \r\n" is trimmed to "x". The parts follow key order: list, raw, t.
    EXPECT_EQ(KivoUploadRequest::buildCustomPostBodyData({{"n", 5},
                                                          {"raw", QByteArray("\x01\x02", 2)},
                                                          {"list", QStringList{"a", "b"}},
                                                          {"t", " x \r\n"}}),
              kDelimiter + field("list", "a,b") + field("raw", QByteArray("\x01\x02", 2)) + field("t", "x"));
    EXPECT_TRUE(log.contains("unsupported value"));
    // A value that contains the boundary is dropped whole, so it cannot start a part of its own;
    // only the leading delimiter remains.
    EXPECT_EQ(KivoUploadRequest::buildCustomPostBodyData(
                  {{"event", "x\r\n--0xKhTmLbOuNdArY\r\nContent-Disposition: evil"}}),
              kDelimiter);
    EXPECT_TRUE(log.contains("holds the boundary and is left out"));
}

TEST(KivoPostBody, FileNamesCannotAddHeaders) {
    QTemporaryDir dir;
    const QString path = webtest::writeFile(dir, "a\"b.png", "x");
    KivoPostBody body("B");
    body.appendImageData2(path, "imgfile");
    // The quote in the file name becomes %22, so it cannot end the filename parameter and add
    // header text. The part has no leading delimiter of its own.
    EXPECT_TRUE(body.bytes.startsWith(
        "Content-Disposition: form-data; name=\"imgfile\"; filename=\"a%22b.png\"\r\n"));
    kivotest::LogCapture log;
    // A file that is missing makes the append return false and log, rather than writing an empty
    // part.
    EXPECT_FALSE(body.appendImageData2(dir.filePath("missing.jpg"), "imgfile"));
    EXPECT_TRUE(log.contains("Problem with Adding Image Data..."));
}

// The handler renames the info keys into query keys: edUser becomes photographer, edPasswd becomes
// password, prefCustomerIdKey becomes client and edEventName becomes event. The target lists them
// in key order.
TEST_F(KivoUrlHandlerTest, SendsTheEmailServiceQueryString) {
    const auto [outcome, response] = upload(emailInfo());
    ASSERT_EQ(server.requests.size(), 1);
    const webtest::RecordedRequest& r = server.requests.first();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/api?client=C1&emails=a%40x.com,b%2Bc%40y.com&event=Smith%20%26%20Sons"
                        "&fuseaction=customapps.deduv&password=pw&photographer=op");
    EXPECT_EQ(r.headers.value("user-agent"), "Kivo-HttpUploader/version1.0.0/ORLANorlanORLAN");
    EXPECT_EQ(notes.names(), (QStringList{kUploadDoneNotification, kUploadSuccessNotification}));
    // The outcome names the handler as its object; IgnoresOtherHandlersUploads relies on this to
    // tell handlers apart.
    EXPECT_EQ(notes.posted.last().object.value<QObject*>(), &handler);
    EXPECT_EQ(response.value("httpOurCustomStatus"), "OK");
    EXPECT_EQ(response.value("httpOurCustomMessage"), "Sent");
    EXPECT_EQ(response.value("httpStatusCode"), 200);
}

struct AnswerCase {
    const char* label;
    webtest::Answer answer;
    bool success;
    QString status;
    QString message; // empty: not checked
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.label;
}

// Each answer is combined with a bool, so every case runs once asynchronously and once
// synchronously.
class UploadAnswerTest : public KivoUrlHandlerTest,
                         public ::testing::WithParamInterface<std::tuple<AnswerCase, bool>> {};

TEST_P(UploadAnswerTest, DecidesTheOutcome) {
    const auto& [c, async] = GetParam();
    server.answer = c.answer;
    handler.fDoAsync = async;
    const auto [outcome, response] = upload(emailInfo());
    EXPECT_EQ(outcome, c.success ? kUploadSuccessNotification : kUploadFailNotification);
    EXPECT_EQ(response.value("httpOurCustomStatus").toString(), c.status);
    if (!c.message.isEmpty()) {
        EXPECT_EQ(response.value("httpOurCustomMessage").toString(), c.message);
    }
    // The raw body and the HTTP status are reported whatever the outcome.
    EXPECT_EQ(response.value("httpReturnData").toByteArray(), c.answer.body);
    EXPECT_EQ(response.value("httpStatusCode").toInt(), c.answer.status);
}

const QByteArray kPage = "<html><body><h1>Service Unavailable</h1></body></html>";

// OK with status 200 succeeds. A Warning succeeds only when its message is the no-email-addresses
// one, matched without regard to case. Any other warning, an Error, or status 500 even with OK
// fails. XML without the status and message pair fails with a fixed message, and answers that are
// not XML fail with status FAIL.
INSTANTIATE_TEST_SUITE_P(
    Cases, UploadAnswerTest,
    ::testing::Combine(
        ::testing::Values(
            AnswerCase{"ok",
                       {200, "text/xml", "<response><status>OK</status><message>Sent</message></response>"},
                       true,
                       "OK",
                       "Sent"},
            AnswerCase{
                "warning without addresses",
                {200, "text/xml",
                 "<response><status>Warning</status><message>no EMAIL addresses sent</message></response>"},
                true,
                "Warning",
                {}},
            AnswerCase{"other warning",
                       {200, "text/xml",
                        "<response><status>warning</status><message>Mailbox full</message></response>"},
                       false,
                       "warning",
                       {}},
            AnswerCase{"error status",
                       {200, "text/xml", "<response><status>Error</status><message>x</message></response>"},
                       false,
                       "Error",
                       {}},
            AnswerCase{"ok with status 500",
                       {500, "text/xml", "<response><status>OK</status><message>Sent</message></response>"},
                       false,
                       "OK",
                       {}},
            AnswerCase{"xml without the pair",
                       {200, "text/xml", "<response><status>OK</status></response>"},
                       false,
                       "FAIL",
                       "Not enough data returned for message/status response pair...A"},
            AnswerCase{"html page", {200, "text/html", kPage}, false, "FAIL", {}},
            AnswerCase{"plain text", {200, "text/plain", "Internal error"}, false, "FAIL", {}}),
        ::testing::Bool()),
    [](const auto& param) {
        QString name = QString::fromLatin1(std::get<0>(param.param).label);
        name.replace(' ', '_');
        // The suffix keeps the async and sync runs of the same case under distinct names.
        return (name + (std::get<1>(param.param) ? "_async" : "_sync")).toStdString();
    });

// An answer that is not XML is the message of the failure, so the operator sees the server's page.
TEST_F(KivoUrlHandlerTest, NonXmlPageBecomesTheMessage) {
    // The content type carries a charset parameter and must still be recognised as HTML.
    server.answer = {503, "text/html; charset=utf-8", kPage};
    uploadByBothPaths([](const QString& outcome, const QVariantMap& response) {
        EXPECT_EQ(outcome, kUploadFailNotification);
        EXPECT_EQ(response.value("httpOurCustomMessage").toString(), QString::fromUtf8(kPage));
        // Both paths carry the answer's description beside its status.
        EXPECT_EQ(response.value("httpResponse").toMap().value("httpStatusCode"), 503);
    });
}

// The server accepts the connection but never answers, and the watchdog ends the upload after 300
// ms. The failure carries KivoDomain code 1000 and the URL.
TEST_F(KivoUrlHandlerTest, WatchdogEndsAnUnansweredUpload) {
    kivotest::LogCapture log;
    server.answer.silent = true;
    handler.fUploadTimeOutMs = 300;
    const auto [outcome, response] = upload(emailInfo());
    EXPECT_EQ(outcome, kUploadFailNotification);
    const QVariantMap error = response.value("httpError").toMap();
    EXPECT_EQ(error.value("domain"), "KivoDomain");
    EXPECT_EQ(error.value("code"), 1000);
    EXPECT_EQ(error.value("description"), "Connection Timed Out at: " + server.url("/api"));
    EXPECT_TRUE(log.contains("Taking too long to upload - need to relaunch...."));
    // Done is posted exactly once, even though the watchdog and the aborted request both end the
    // same upload.
    EXPECT_EQ(notes.names().count(kUploadDoneNotification), 1);
    // The connection is released after the watchdog fires.
    EXPECT_EQ(handler.fNSURLConn, nullptr);
}

TEST_F(KivoUrlHandlerTest, TransportFailureIsAFailure) {
    QTcpServer closed;
    // Listening on port 0 yields a free port; closing the listener leaves nothing there, so the
    // connection is refused.
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    prefs->setObject(QStringLiteral("http://127.0.0.1:%1/api").arg(port), sPrefWebEmailServiceUrl);
    uploadByBothPaths([](const QString& outcome, const QVariantMap& response) {
        EXPECT_EQ(outcome, kUploadFailNotification);
        EXPECT_EQ(response.value("httpError").toMap().value("code").toInt(),
                  int(QNetworkReply::ConnectionRefusedError));
        // Without an answer, both paths report the error's code as the status code.
        EXPECT_EQ(response.value("httpStatusCode").toInt(), int(QNetworkReply::ConnectionRefusedError));
    });
}

// A server that promises more than it sends and closes: what arrived may even read as a success,
// but the answer is incomplete and the upload has failed.
TEST_F(KivoUrlHandlerTest, AnAnswerCutOffAfterItsHeaderIsAFailure) {
    // The header promises 500 bytes, but the connection closes after the shorter body.
    server.answer.promisedLength = 500;
    ASSERT_LT(server.answer.body.size(), 500);
    uploadByBothPaths([](const QString& outcome, const QVariantMap& response) {
        EXPECT_EQ(outcome, kUploadFailNotification);
        EXPECT_EQ(response.value("httpError").toMap().value("code").toInt(),
                  int(QNetworkReply::RemoteHostClosedError));
        // The status code comes from the header that did arrive, even though the error marks the
        // answer incomplete.
        EXPECT_EQ(response.value("httpStatusCode").toInt(), 200);
    });
}

TEST_F(KivoUrlHandlerTest, HugeAnswerIsRefused) {
    // The body is kMaxAnswerBytes of spaces plus the tags, so it exceeds the limit; the failure
    // has code 1001. The longer wait allows for sending that much data.
    server.answer = {200, "text/xml",
                     "<response>" + QByteArray(KivoUrlHandler::kMaxAnswerBytes, ' ') + "</response>"};
    const auto [outcome, response] = upload(emailInfo(), 30000);
    EXPECT_EQ(outcome, kUploadFailNotification);
    EXPECT_EQ(response.value("httpError").toMap().value("code"), 1001);
}

struct FileCase {
    const char* fileName;
    QByteArray contentType;
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.fileName;
}

class MultipartFileTest : public KivoUrlHandlerTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(MultipartFileTest, PostsTheFileWithItsContentType) {
    // The 10 bytes include a NUL, CR LF and two dashes, so the body must be copied byte for byte
    // and not as a C string.
    const QByteArray bytes =
        QByteArray(GetParam().fileName) == "pic.PNG" ? pngBytes() : QByteArray("moov\0\x01\r\n--", 10);
    const QString path = webtest::writeFile(files, GetParam().fileName, bytes);
    const auto [outcome, response] = upload(rw5Info(path));
    EXPECT_EQ(outcome, kUploadSuccessNotification);
    ASSERT_EQ(server.requests.size(), 1);
    const webtest::RecordedRequest& r = server.requests.first();
    EXPECT_EQ(r.method, "POST");
    // index.php is appended to the RW5 host, which SetUp set to the server's root.
    EXPECT_EQ(r.target, "/index.php");
    EXPECT_EQ(r.headers.value("content-type"), "multipart/form-data; boundary=0xKhTmLbOuNdArY");
    // The RW5 names are account for edUser, code for edPasswd, ids for prefCustomerIdKey, and
    // emails for both address fields joined. The fields are in key order, followed by the file
    // part.
    const QByteArray expected =
        kDelimiter + field("account", "op") + field("code", "pw") + field("emails", "a,b") +
        field("fuseaction", "Upload.RW5") + field("ids", "C1") +
        "Content-Disposition: form-data; name=\"imgfile\"; filename=\"" + GetParam().fileName +
        "\"\r\nContent-Type: " + GetParam().contentType + "\r\n\r\n" + bytes + kDelimiter;
    EXPECT_EQ(r.body, expected);

    // The inspection copies hold the password: private to the user, in the log folder.
    for (const char* name : {"postBodyWithImage2.txt", "response.xml"})
        EXPECT_EQ(webtest::fileMode(logs.logsFolder() + '/' + name), 0600) << name;
    QFile copy(logs.logsFolder() + "/postBodyWithImage2.txt");
    copy.open(QIODevice::ReadOnly);
    // The inspection copy is exactly the body that was sent.
    EXPECT_EQ(copy.readAll(), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, MultipartFileTest,
                         ::testing::Values(FileCase{"pic.PNG", "image/png"},
                                           FileCase{"clip.mov", "video/quicktime"},
                                           FileCase{"photo", "image/jpeg"}),
                         [](const auto& param) {
                             QString name = QString::fromLatin1(param.param.fileName);
                             name.replace('.', '_');
                             return name.toStdString();
                         });

// The transit path sends groupcode, ticketnumber, username and password with fuseaction
// transit.upload. The .jpg file gets image/jpeg.
TEST_F(KivoUrlHandlerTest, PostsTheTransitFields) {
    const QString path = webtest::writeFile(files, "photo.jpg", "jpeg");
    const auto [outcome, response] = upload(
        {{"edUser", "op"},
         {"edPasswd", "pw"},
         {"edFileName", path},
         {"uploadInfo", QVariantMap{{"f", "kivotransit"}, {"groupCode", "G7"}, {"ticketNumber", "T9"}}}});
    EXPECT_EQ(outcome, kUploadSuccessNotification);
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests.first().body,
              kDelimiter + field("fuseaction", "transit.upload") + field("groupcode", "G7") +
                  field("password", "pw") + field("ticketnumber", "T9") + field("username", "op") +
                  "Content-Disposition: form-data; name=\"imgfile\"; filename=\"photo.jpg\"\r\n"
                  "Content-Type: image/jpeg\r\n\r\njpeg" +
                  kDelimiter);
}

TEST_F(KivoUrlHandlerTest, PostsTheXmlForm) {
    // Keys and attributes are rendered as an XML document and posted as a file part named data,
    // with a fixed file name. doNotUploadImage leaves out the image part, and the userdata array's
    // items become user elements with the ampersand escaped.
    EXPECT_TRUE(handler.doRunCustomAppsWithInfoNew(
        {{"baseUrl", server.url("/xml")},
         {"keys",
          QVariantMap{{"customerId", "123"}, {"userdata", QVariantList{QVariantMap{{"email", "a&b"}}}}}},
         {"attributes", QVariantMap{{"version", 2}}},
         {"doPostFormMethod", true},
         {"doXmlMethod", 1},
         {"doNotUploadImage", true}}));
    ASSERT_TRUE(kivotest::waitUntil([&] { return notes.ended(); }));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(
        server.requests.first().body,
        kDelimiter +
            "Content-Disposition: form-data; name=\"data\"; filename=\"dummyfilename.xml\"\r\n"
            "Content-Type: text/xml\r\n\r\n"
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<printstation version=\"2\">\n"
            "\t<customerId>123</customerId>\n\t<userdata>\n\t\t<user>\n\t\t\t<email>a&amp;b</email>\n\t\t</"
            "user>\n"
            "\t</userdata>\n</printstation>\n" +
            kDelimiter);
    EXPECT_EQ(webtest::fileMode(logs.logsFolder() + "/postBodyWithXMLData.txt"), 0600);
}

struct RefusalCase {
    const char* label;
    QVariantMap info;
    const char* logged;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.label;
}

class UploadRefusalTest : public KivoUrlHandlerTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(UploadRefusalTest, SendsNothing) {
    kivotest::LogCapture log;
    EXPECT_FALSE(handler.doRunHttpUploaderWithInfo(GetParam().info));
    EXPECT_TRUE(log.contains(GetParam().logged)) << log.lines.join('\n').toStdString();
    // Lets any queued network work run, so an empty request list shows that nothing was sent, not
    // merely that nothing had been sent yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_TRUE(notes.posted.isEmpty());
}

// Each case stops before sending and logs why. On the email path, edClientName supplies the
// customer ID, as the logged customerId=[C1] shows. A site value of RW5 or an unknown value is
// refused on the uploadInfo path, and info with neither edViruzezInfo nor uploadInfo exits the
// normal upload.
INSTANTIATE_TEST_SUITE_P(
    Cases, UploadRefusalTest,
    ::testing::Values(
        RefusalCase{"no customer for the email service",
                    {{"edViruzezInfo", QVariantMap{{"emails", QStringList{"a"}}}}},
                    "Emails and CustomerID REQUIRED... customerId=[] and emails=[a]"},
        RefusalCase{"no addresses for the email service",
                    {{"edClientName", "C1"}, {"edViruzezInfo", QVariantMap{}}},
                    "Emails and CustomerID REQUIRED... customerId=[C1] and emails=[]"},
        RefusalCase{"rw5 without customer",
                    {{"edViruzezInfo", QVariantMap{{"prefCustomFuseAction", "upload.rw5"}}}},
                    "Image Contains edViruzezInfo, addKeysForRW5Site failed..."},
        RefusalCase{"empty fuse action",
                    {{"edViruzezInfo", QVariantMap{{"prefCustomFuseAction", ""}}}},
                    "Image Contains edViruzezInfo, but NO Custom fuseAction..."},
        RefusalCase{"transit without site",
                    {{"uploadInfo", QVariantMap{{"groupCode", "G"}}}},
                    "Image Contains Upload.Transit Info, but NO fuseAction defined..."},
        RefusalCase{
            "rw5 site value", {{"uploadInfo", QVariantMap{{"f", "RW5"}}}}, "no upload for the site [RW5]"},
        RefusalCase{"unknown site value",
                    {{"uploadInfo", QVariantMap{{"f", "elsewhere"}}}},
                    "no upload for the site"},
        RefusalCase{"transit without group code",
                    {{"uploadInfo", QVariantMap{{"f", "KivoTransit"}, {"ticketNumber", "T"}}}},
                    "groupcode is REQUIRED but is NIL??????"},
        RefusalCase{"transit without ticket",
                    {{"uploadInfo", QVariantMap{{"f", "KivoTransit"}, {"groupCode", "G"}}}},
                    "ticketnumber is REQUIRED but is NIL??????"},
        RefusalCase{"nothing to upload", {{"edUser", "op"}}, "EXITING doNormalZaz4Upload of KivoUrlHandler"}),
    [](const auto& param) {
        QString name = QString::fromLatin1(param.param.label);
        name.replace(' ', '_');
        return name.toStdString();
    });

// Without the email service URL there is nowhere to send, so the call returns false at once.
TEST_F(KivoUrlHandlerTest, MissingEndpointSendsNothing) {
    prefs->removeObjectForKey(sPrefWebEmailServiceUrl);
    kivotest::LogCapture log;
    EXPECT_FALSE(handler.doRunHttpUploaderWithInfo(emailInfo()));
    EXPECT_TRUE(log.contains("no endpoint set in prefWebEmailServiceUrl"));
}

// Records the handler and the context it was handed when the request ends.
struct Sender : QObject, KivoUploadSender {
    void didEndNSURLConnection(KivoUrlHandler* h, const QVariantMap& context) override {
        handler = h;
        ended = context;
    }
    KivoUrlHandler* handler = nullptr;
    QVariantMap ended;
};

// When the info names a sender, the sender hears the end of the request with the status and body,
// and no Upload notifications are posted.
TEST_F(KivoUrlHandlerTest, SenderHearsTheEndOfTheRequest) {
    Sender sender;
    QVariantMap info = emailInfo();
    info.insert("sender", QVariant::fromValue<QObject*>(&sender));
    NotificationCenter::defaultCenter().post(kUploadStartNotification, {}, info);
    ASSERT_TRUE(kivotest::waitUntil([&] { return sender.handler != nullptr; }));
    EXPECT_EQ(sender.handler, &handler);
    EXPECT_EQ(sender.ended.value("httpStatusCode"), 200);
    EXPECT_EQ(sender.ended.value("httpReturnData").toByteArray(), server.answer.body);
    EXPECT_TRUE(notes.posted.isEmpty());
}

struct Relauncher : KivoUploadProgressDelegate {
    void relaunchApp(const QVariantMap& info) override { asked << info; }
    QList<QVariantMap> asked;
};

TEST_F(KivoUrlHandlerTest, WatchdogWithoutConnectionAsksForRelaunch) {
    Relauncher relauncher;
    handler.fProgressDelegate = &relauncher;
    handler.fUploadTimeOutMs = 50;
    // The timer is started with no upload under way, so there is no connection to fail; the
    // watchdog asks the delegate to relaunch instead.
    handler.setupUploadTimeOutTimer();
    ASSERT_TRUE(kivotest::waitUntil([&] { return !relauncher.asked.isEmpty(); }));
    const QVariantMap asked = relauncher.asked.first();
    // Either of two flag values is accepted.
    EXPECT_TRUE(asked.value("LSLaunchFlags") == 1 || asked.value("LSLaunchFlags") == 0x100300);
    EXPECT_EQ(asked.value("sender").value<QObject*>(), &handler);
    EXPECT_TRUE(notes.posted.isEmpty());
}

// The status is compared without regard to case, so "ok" passes. Any httpOurCustomError or
// httpError entry fails, even an empty map. A missing status code does not fail on its own, but
// 404 with no status does.
TEST(KivoUrlHandlerOutcome, FailureRules) {
    const struct {
        QVariantMap response;
        bool failed;
    } cases[] = {
        {{{"httpOurCustomStatus", "OK"}, {"httpStatusCode", 200}}, false},
        {{{"httpOurCustomStatus", "ok"}}, false},
        {{{"httpOurCustomStatus", "OK"}, {"httpOurCustomError", "x"}}, true},
        {{{"httpOurCustomStatus", "OK"}, {"httpError", QVariantMap{}}}, true},
        {{{"httpOurCustomStatus", "fail"}}, true},
        {{{"httpOurCustomStatus", "WARNING"}, {"httpOurCustomMessage", "No Email Addresses Sent"}}, false},
        {{{"httpOurCustomStatus", "Warning"}}, true},
        {{{"httpStatusCode", 404}}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KivoUrlHandler::uploadFailed(c.response), c.failed)
            << QVariant(c.response).toString().toStdString();
}

// Outcomes of another handler's uploads are not this handler's business.
TEST_F(KivoUrlHandlerTest, IgnoresOtherHandlersUploads) {
    QObject other;
    // Posted with another object as sender, so the handler posts no success or failure of its own;
    // only this done is recorded.
    NotificationCenter::defaultCenter().post(kUploadDoneNotification, QVariant::fromValue<QObject*>(&other),
                                             {{"httpOurCustomStatus", "OK"}});
    EXPECT_EQ(notes.names(), QStringList{kUploadDoneNotification});
}
} // namespace
