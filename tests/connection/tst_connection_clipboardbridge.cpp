// The clipboard bridge and its channel against a scripted server in place of FreeRDP's
// clipboard add-in: what is announced and when, which formats are fetched in which order, the
// answers to the server's requests, a server that never answers, announcements that overtake
// each other, a copy made here during a fetch, a reconnection, and two connections at once.
// The channel runs on a thread of its own, as it does on a session's thread.
#include "ClipboardBridge.h"
#include "ClipboardFormats.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>

#include <freerdp/client/cliprdr.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using Formats = QList<QPair<quint32, QString>>;

// Runs what is posted to it on a thread of its own, in order.
class SessionThread {
public:
    // thread_ starts run() in the initializer; mutex_, wake_ and tasks_ are declared before it, so
    // they exist before the thread can touch them.
    SessionThread() : thread_([this] { run(); }) {}
    ~SessionThread() {
        // An empty task is the stop mark; it runs after everything posted earlier, so destruction
        // first drains the queue, then joins.
        post({});
        thread_.join();
    }
    // Callable from any thread; notifying under the lock means a waiting run() cannot miss the
    // task.
    void post(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        wake_.notify_one();
    }
    // Adapts post to the channel's Post type; the lambda captures this, so it must not be called
    // once this object is gone.
    ClipboardChannel::Post poster() {
        return [this](std::function<void()> task) { post(std::move(task)); };
    }

private:
    void run() {
        for (;;) {
            std::unique_lock lock(mutex_);
            // The predicate re-checks the queue, so spurious wakeups and tasks posted before the
            // wait are both handled.
            wake_.wait(lock, [this] { return !tasks_.empty(); });
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            // Unlocked before the task runs so that a task may post further tasks; std::mutex is
            // not recursive, and post would deadlock otherwise.
            lock.unlock();
            if (!task)
                return;
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::thread thread_;
};

// The server's end of the channel: records what the client sends, sends what a test tells it.
struct ScriptedServer {
    // Client context whose server-side entry points the channel fills; the Client* entries below
    // stand in for sending to the server, and handle leads back to this object.
    CliprdrClientContext context{};

    ScriptedServer() {
        context.handle = this;
        // Only the first capability set is read, as the general one; its flags are recorded for
        // the capability test.
        context.ClientCapabilities = [](CliprdrClientContext* c, const CLIPRDR_CAPABILITIES* caps) {
            auto* general =
                reinterpret_cast<const CLIPRDR_GENERAL_CAPABILITY_SET*>(caps->capabilitySets);
            // These callbacks run on the session thread while tests read on the GUI thread, hence
            // the lock.
            std::lock_guard lock(of(c).mutex);
            of(c).capabilityFlags << general->generalFlags;
            return UINT(CHANNEL_RC_OK);
        };
        // Names are copied to QString; a null name, as announce sends for an empty one, reads back
        // as a null string, which compares equal to "".
        context.ClientFormatList = [](CliprdrClientContext* c, const CLIPRDR_FORMAT_LIST* list) {
            Formats formats;
            for (UINT32 i = 0; i < list->numFormats; ++i)
                formats << qMakePair(quint32(list->formats[i].formatId),
                                     QString::fromUtf8(list->formats[i].formatName));
            std::lock_guard lock(of(c).mutex);
            of(c).formatLists << formats;
            return UINT(CHANNEL_RC_OK);
        };
        context.ClientFormatListResponse = [](CliprdrClientContext* c,
                                              const CLIPRDR_FORMAT_LIST_RESPONSE* response) {
            std::lock_guard lock(of(c).mutex);
            of(c).listResponses << response->msgFlags;
            return UINT(CHANNEL_RC_OK);
        };
        context.ClientFormatDataRequest = [](CliprdrClientContext* c,
                                             const CLIPRDR_FORMAT_DATA_REQUEST* request) {
            std::lock_guard lock(of(c).mutex);
            of(c).dataRequests << request->requestedFormatId;
            return UINT(CHANNEL_RC_OK);
        };
        context.ClientFormatDataResponse = [](CliprdrClientContext* c,
                                              const CLIPRDR_FORMAT_DATA_RESPONSE* response) {
            std::lock_guard lock(of(c).mutex);
            // A failure response is recorded as the marker "FAIL" so that tests compare a single
            // list of answers.
            of(c).answers << (response->msgFlags == CB_RESPONSE_OK
                                  ? QByteArray(reinterpret_cast<const char*>(
                                                   response->requestedFormatData),
                                               qsizetype(response->dataLen))
                                  : QByteArray("FAIL"));
            return UINT(CHANNEL_RC_OK);
        };
    }

    // Recovers the server from the context's handle, which the constructor set.
    static ScriptedServer& of(CliprdrClientContext* c) {
        return *static_cast<ScriptedServer*>(c->handle);
    }

    // What the add-in would pass on, called as the add-in's thread would.
    void monitorReady() {
        // Calls the entry the channel set in the context, directly on the calling thread.
        CLIPRDR_MONITOR_READY ready{};
        context.MonitorReady(&context, &ready);
    }
    // Builds a format list from id and name pairs; names keeps the UTF-8 bytes alive while the
    // list points into them, and an empty name goes out as null.
    void announce(const Formats& formats) {
        QList<QByteArray> names;
        std::vector<CLIPRDR_FORMAT> list;
        for (const auto& [id, name] : formats)
            names << name.toUtf8();
        for (int i = 0; i < formats.size(); ++i)
            list.push_back({formats[i].first, names[i].isEmpty() ? nullptr : names[i].data()});
        CLIPRDR_FORMAT_LIST message{};
        message.numFormats = UINT32(list.size());
        message.formats = list.data();
        context.ServerFormatList(&context, &message);
    }
    void respond(const QByteArray& data) {
        CLIPRDR_FORMAT_DATA_RESPONSE response{};
        // A null array sends a failure, as for a refused format; an empty but non-null one would
        // be a success with no data.
        response.msgFlags = data.isNull() ? CB_RESPONSE_FAIL : CB_RESPONSE_OK;
        response.dataLen = UINT32(data.size());
        response.requestedFormatData = reinterpret_cast<const BYTE*>(data.constData());
        context.ServerFormatDataResponse(&context, &response);
    }
    void request(quint32 format) {
        CLIPRDR_FORMAT_DATA_REQUEST request{};
        request.requestedFormatId = format;
        context.ServerFormatDataRequest(&context, &request);
    }

    // Copies a recorded list under the lock, for reading from the test thread.
    template <typename T> T read(const T& field) {
        std::lock_guard lock(mutex);
        return field;
    }

    std::mutex mutex;
    QList<quint32> capabilityFlags;
    QList<Formats> formatLists;
    QList<quint16> listResponses;
    QList<quint32> dataRequests;
    QList<QByteArray> answers;
};

// One connection: its bridge, its channel on its thread, its server.
struct Connection {
    ScriptedServer server;
    ClipboardBridge bridge;
    // Members are destroyed in reverse order: after the destructor has reset the thread, the
    // channel, then the bridge, then the server go.
    std::unique_ptr<SessionThread> thread = std::make_unique<SessionThread>();
    std::unique_ptr<ClipboardChannel> channel;

    // Passing false leaves monitorReady to the test, so it can show that nothing is announced
    // before it.
    explicit Connection(bool ready = true) {
        // The channel gets the session thread's poster, so whatever it posts runs on that thread.
        channel = bridge.createChannel(thread->poster());
        connect();
        if (ready)
            server.monitorReady();
    }
    ~Connection() {
        disconnect();
        // The thread ends before the channel and the bridge go, as a session's does.
        thread.reset();
    }
    // As FreeRDP does it: the channel knows of the connection before the server speaks.
    void connect() {
        ClipboardChannel* c = channel.get();
        void* context = &server.context;
        // connected runs on the session thread and sync waits for it, so the context's entries are
        // set before any test call reaches them.
        thread->post([c, context] { c->connected(context); });
        sync();
    }
    void disconnect() {
        ClipboardChannel* c = channel.get();
        // Not waited for; the destructor's thread reset drains it before the channel goes.
        thread->post([c] { c->disconnected(); });
    }
    // The channel goes and comes back on its thread once go is set.
    void reconnectAfter(std::future<void> go) {
        ClipboardChannel* c = channel.get();
        void* context = &server.context;
        // std::function needs a copyable callable and a future is move-only, so the future is held
        // through a shared_ptr.
        auto shared = std::make_shared<std::future<void>>(std::move(go));
        thread->post([c, context, shared] {
            // Blocks the session thread, so every task posted meanwhile queues behind the
            // reconnection.
            shared->wait();
            c->disconnected();
            c->connected(context);
        });
    }
    // Until everything posted so far has run on the channel's thread and what that passed on
    // to this thread has run here.
    void sync() {
        std::promise<void> done;
        // done can live on this stack: the wait below returns only after the task has set it.
        thread->post([&done] { done.set_value(); });
        done.get_future().wait();
        // One pass runs whatever the channel's thread queued to this thread before done was set.
        QCoreApplication::processEvents();
    }
    QList<Formats> formatLists() { return server.read(server.formatLists); }
    QList<quint32> dataRequests() { return server.read(server.dataRequests); }
    QList<QByteArray> answers() { return server.read(server.answers); }
};

QString textOf(const QByteArray& wire) {
    return ClipboardFormats::decodeText(wire);
}

// 20 by 15 pixels with a distinct red per column and green per row; the largest values, 19*12 =
// 228 and 14*17 = 238, stay within 255.
QImage testImage() {
    QImage image(20, 15, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 12, y * 17, 99));
    }
    return image;
}

// A server's text offer of four format ids; of these, the tests expect only 13 to be fetched.
const Formats textFormats{{13, ""}, {16, ""}, {1, ""}, {7, ""}};

// The server announces text and hands it over when asked: true once it is in QClipboard.
bool copyOnServer(Connection& connection, const QString& text) {
    // Counts the requests so far, so that the wait below is for exactly one new request.
    const qsizetype asked = connection.dataRequests().size();
    QSignalSpy placed(&connection.bridge, &ClipboardBridge::remoteContentPlaced);
    connection.server.announce(textFormats);
    if (!QTest::qWaitFor([&] { return connection.dataRequests().size() == asked + 1; }))
        return false;
    connection.server.respond(ClipboardFormats::encodeText(text));
    // placed.wait uses its five-second default; success needs both the placement and QClipboard
    // holding the same text.
    return placed.wait() && QGuiApplication::clipboard()->text() == text;
}
// What the bridge announces for a local image, as the announcement tests expect: two numbered
// formats and one named PNG.
const Formats imageFormats{
    {ClipboardFormats::dib, ""}, {ClipboardFormats::dibV5, ""}, {ClipboardFormats::png, "PNG"}};

} // namespace

class TestConnectionClipboardBridge : public QObject {
    Q_OBJECT

    QClipboard* clipboard() const { return QGuiApplication::clipboard(); }

private slots:
    // Clears QClipboard so that one test's content is not announced in the next.
    void init() { clipboard()->clear(); }

    void localClipboardIsAnnouncedOnceReady() {
        clipboard()->setText("before the connection");
        Connection connection(false);
        // sync lets connected run first, so an empty list shows waiting for monitorReady rather
        // than mere timing.
        connection.sync();
        QVERIFY(connection.formatLists().isEmpty());
        connection.server.monitorReady();
        QTRY_COMPARE(connection.formatLists().size(), 1);
        QCOMPARE(connection.formatLists().first(), (Formats{{13, ""}}));
        // Capabilities go out exactly once, with long format names.
        QCOMPARE(connection.server.read(connection.server.capabilityFlags),
                 QList<quint32>{CB_USE_LONG_FORMAT_NAMES});
    }

    void localCopiesAreAnnounced_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withImage");
        QTest::addColumn<Formats>("announced");
        QTest::newRow("text") << "dir" << false << Formats{{13, ""}};
        QTest::newRow("image") << QString() << true << imageFormats;
        QTest::newRow("text and image") << "dir" << true << Formats{{13, ""}} + imageFormats;
        // Even an empty copy is announced, as an empty list.
        QTest::newRow("nothing") << QString() << false << Formats{};
    }

    void localCopiesAreAnnounced() {
        QFETCH(QString, text);
        QFETCH(bool, withImage);
        QFETCH(Formats, announced);
        Connection connection;
        // The first list is the announcement made on monitorReady; the copy below must make a
        // second.
        QTRY_COMPARE(connection.formatLists().size(), 1);
        // QClipboard takes ownership of mime in setMimeData.
        auto* mime = new QMimeData;
        if (!text.isNull())
            mime->setText(text);
        if (withImage)
            mime->setImageData(testImage());
        clipboard()->setMimeData(mime);
        QTRY_COMPARE(connection.formatLists().size(), 2);
        QCOMPARE(connection.formatLists().last(), announced);
    }

    void requestsAreAnsweredFromQClipboard_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withImage");
        QTest::addColumn<quint32>("format");
        QTest::newRow("text") << "a\nb" << false << quint32(ClipboardFormats::unicodeText);
        QTest::newRow("DIB") << QString() << true << quint32(ClipboardFormats::dib);
        QTest::newRow("DIBV5") << QString() << true << quint32(ClipboardFormats::dibV5);
        QTest::newRow("PNG") << QString() << true << quint32(ClipboardFormats::png);
        QTest::newRow("text asked, image held")
            << QString() << true << quint32(ClipboardFormats::unicodeText);
        QTest::newRow("image asked, text held") << "a" << false << quint32(ClipboardFormats::dib);
        QTest::newRow("unknown format") << "a" << false << quint32(0xC123);
    }

    // Expected answer: the encoded text when text is asked and held, the image back when PNG, DIB
    // or DIBV5 is asked and an image is held, otherwise FAIL; 'unknown format' with 0xC123 thus
    // expects FAIL.
    void requestsAreAnsweredFromQClipboard() {
        QFETCH(QString, text);
        QFETCH(bool, withImage);
        QFETCH(quint32, format);
        auto* mime = new QMimeData;
        if (!text.isNull())
            mime->setText(text);
        if (withImage)
            mime->setImageData(testImage());
        // Set before the connection exists, so the answer must come from what QClipboard already
        // holds.
        clipboard()->setMimeData(mime);
        Connection connection;
        connection.server.request(format);
        QTRY_COMPARE(connection.answers().size(), 1);
        const QByteArray answer = connection.answers().first();
        if (format == ClipboardFormats::unicodeText && !text.isNull())
            QCOMPARE(answer, ClipboardFormats::encodeText(text));
        else if (format == ClipboardFormats::png && withImage)
            QCOMPARE(ClipboardFormats::decodePng(answer), testImage());
        else if ((format == ClipboardFormats::dib || format == ClipboardFormats::dibV5) &&
                 withImage)
            QCOMPARE(ClipboardFormats::decodeDib(answer).convertToFormat(QImage::Format_RGB32),
                     testImage());
        else
            QCOMPARE(answer, QByteArray("FAIL"));
    }

    // Columns: formats offered, responses given in request order, request ids expected in order,
    // and what QClipboard should then hold.
    void remoteContentIsFetchedAndNotAnnouncedBack_data() {
        QTest::addColumn<Formats>("offered");
        QTest::addColumn<QList<QByteArray>>("responses");
        QTest::addColumn<QList<quint32>>("requested");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("image");
        const QByteArray dib = ClipboardFormats::encodeDib(testImage());
        const QByteArray png = ClipboardFormats::encodePng(testImage());
        QTest::newRow("text") << textFormats
                              << QList<QByteArray>{ClipboardFormats::encodeText("x\ny")}
                              << QList<quint32>{13} << "x\ny" << false;
        // xrdp lists DIBV5 but answers only for DIB.
        QTest::newRow("image: DIBV5 refused, DIB taken")
            << Formats{{0xC004, "Native"}, {3, ""}, {8, ""}, {17, ""}}
            << QList<QByteArray>{QByteArray(), dib} << QList<quint32>{17, 8} << QString() << true;
        // When a named PNG format is offered, only it is fetched, and neither 8 nor 17 is asked
        // for.
        QTest::newRow("image: PNG preferred")
            << Formats{{8, ""}, {17, ""}, {0xC0AB, "PNG"}} << QList<QByteArray>{png}
            << QList<quint32>{0xC0AB} << QString() << true;
        QTest::newRow("text and image") << Formats{{13, ""}, {8, ""}}
                                        << QList<QByteArray>{ClipboardFormats::encodeText("t"), dib}
                                        << QList<quint32>{13, 8} << "t" << true;
        // The text is still placed when the image data cannot be decoded, and no image is set.
        QTest::newRow("a broken image is left out")
            << Formats{{13, ""}, {8, ""}}
            << QList<QByteArray>{ClipboardFormats::encodeText("t"), QByteArray("not a bitmap")}
            << QList<quint32>{13, 8} << "t" << false;
    }

    void remoteContentIsFetchedAndNotAnnouncedBack() {
        QFETCH(Formats, offered);
        QFETCH(QList<QByteArray>, responses);
        QFETCH(QList<quint32>, requested);
        QFETCH(QString, text);
        QFETCH(bool, image);
        Connection connection;
        QTRY_COMPARE(connection.formatLists().size(), 1);
        QSignalSpy placed(&connection.bridge, &ClipboardBridge::remoteContentPlaced);
        connection.server.announce(offered);
        // Each response is sent only once its request has been seen, so requests must come one at
        // a time.
        for (int i = 0; i < responses.size(); ++i) {
            QTRY_COMPARE(connection.dataRequests().size(), i + 1);
            connection.server.respond(responses[i]);
        }
        QVERIFY(placed.wait());
        QCOMPARE(connection.dataRequests(), requested);
        // The announcement is acknowledged exactly once, with success.
        QCOMPARE(connection.server.read(connection.server.listResponses),
                 QList<quint16>{CB_RESPONSE_OK});
        QCOMPARE(clipboard()->text(), text);
        // With no image expected, both sides are null images.
        QCOMPARE(clipboard()->image().convertToFormat(QImage::Format_RGB32),
                 image ? testImage() : QImage());
        // After sync there is still one list: the fetched content is not announced back to the
        // server it came from.
        connection.sync();
        QCOMPARE(connection.formatLists().size(), 1);
    }

    void unansweredFetchIsGivenUp() {
        Connection connection;
        clipboard()->setText("older local text");
        // 300 ms is well below the five-second default of the abandoned.wait below.
        connection.bridge.setFetchBound(300);
        QSignalSpy abandoned(&connection.bridge, &ClipboardBridge::remoteFetchAbandoned);
        QSignalSpy placed(&connection.bridge, &ClipboardBridge::remoteContentPlaced);
        connection.server.announce(textFormats);
        QTRY_COMPARE(connection.dataRequests().size(), 1);
        // QClipboard is emptied once the offer is heard, so the older local text can no longer be
        // pasted.
        QTRY_COMPARE(clipboard()->text(), QString());
        QLineEdit edit;
        edit.paste();
        QCOMPARE(edit.text(), QString());
        // Still 0 at this point; the signal comes only once the bound has run out.
        QCOMPARE(abandoned.count(), 0);
        QVERIFY(abandoned.wait());
        QCOMPARE(placed.count(), 0);

        // The lost response holds nothing up: the next copy is fetched at once.
        QVERIFY(copyOnServer(connection, "later"));
    }

    void newerAnnouncementWaitsForTheResponseInFlight() {
        Connection connection;
        QSignalSpy placed(&connection.bridge, &ClipboardBridge::remoteContentPlaced);
        connection.server.announce(textFormats);
        QTRY_COMPARE(connection.dataRequests().size(), 1);
        connection.server.announce(textFormats);
        // sync makes the single request show that the second offer waits, not that it is merely
        // slow.
        connection.sync();
        QCOMPARE(connection.dataRequests().size(), 1);
        connection.server.respond(ClipboardFormats::encodeText("first copy"));
        // The first response lets the waiting offer send its own request.
        QTRY_COMPARE(connection.dataRequests().size(), 2);
        connection.server.respond(ClipboardFormats::encodeText("second copy"));
        QVERIFY(placed.wait());
        // One placement only: the first copy, overtaken, is never placed.
        QCOMPARE(placed.count(), 1);
        QCOMPARE(clipboard()->text(), QString("second copy"));
    }

    void localCopyDuringAFetchWins_data() {
        QTest::addColumn<bool>("heardOfTheOffer");
        // The GUI thread has taken in the server's announcement (and emptied QClipboard).
        QTest::newRow("after this side heard of the remote copy") << true;
        // The local copy comes first, the news of the server's (older) one after it.
        QTest::newRow("before this side heard of the remote copy") << false;
    }

    void localCopyDuringAFetchWins() {
        QFETCH(bool, heardOfTheOffer);
        clipboard()->setText("copied here before");
        Connection connection;
        QTRY_COMPARE(connection.formatLists().size(), 1);
        connection.server.announce(textFormats);
        if (heardOfTheOffer) {
            QTRY_COMPARE(connection.dataRequests().size(), 1);
            // An empty QClipboard shows that the GUI thread has taken in the offer.
            QTRY_COMPARE(clipboard()->text(), QString());
        } else {
            // No events processed meanwhile: the announcement's news waits in the queue.
            while (connection.dataRequests().isEmpty())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The local copy is announced as plain text and must win over the fetch in flight.
        clipboard()->setText("copied here meanwhile");
        QTRY_COMPARE(connection.formatLists().size(), 2);
        QCOMPARE(connection.formatLists().last(), (Formats{{13, ""}}));
        QSignalSpy placed(&connection.bridge, &ClipboardBridge::remoteContentPlaced);
        connection.server.respond(ClipboardFormats::encodeText("copied there"));
        // sync delivers the response, and whatever it passes to this thread, before the checks.
        connection.sync();
        QCOMPARE(placed.count(), 0);
        QCOMPARE(clipboard()->text(), QString("copied here meanwhile"));
        // No new request either: the overtaken offer is dropped, not retried.
        QCOMPARE(connection.dataRequests().size(), 1);
    }

    void reconnectionStartsAfresh() {
        clipboard()->setText("local");
        Connection connection;
        QTRY_COMPARE(connection.formatLists().size(), 1);
        connection.server.announce(textFormats);
        QTRY_COMPARE(connection.dataRequests().size(), 1);

        // The channel reconnects on the session thread while an announcement made before
        // waits behind it: that announcement is for a connection that has gone.
        std::promise<void> go;
        connection.reconnectAfter(go.get_future());
        connection.server.announce(textFormats);
        // go releases the blocked reconnection; sync then runs it and the stale announcement
        // queued after it.
        go.set_value();
        connection.sync();
        // Still one request: the stale announcement fetched nothing.
        QCOMPARE(connection.dataRequests().size(), 1);

        // The server starts the protocol again and gets the local clipboard again.
        connection.server.monitorReady();
        QTRY_COMPARE(connection.formatLists().size(), 2);
        QCOMPARE(connection.formatLists().last(), (Formats{{13, ""}}));
        // Capabilities are sent again for the new connection, two in all.
        QCOMPARE(connection.server.read(connection.server.capabilityFlags).size(), 2);
        QVERIFY(copyOnServer(connection, "fresh"));
    }

    // Both bridges share the one QClipboard: what the first places is announced to the second as
    // text and handed over when asked.
    void copyFromOneServerReachesTheOther() {
        Connection first;
        Connection second;
        QTRY_COMPARE(first.formatLists().size(), 1);
        QTRY_COMPARE(second.formatLists().size(), 1);
        QVERIFY(copyOnServer(first, "from the first"));
        QTRY_COMPARE(second.formatLists().last(), (Formats{{13, ""}}));
        second.server.request(ClipboardFormats::unicodeText);
        QTRY_COMPARE(second.answers().size(), 1);
        QCOMPARE(textOf(second.answers().first()), QString("from the first"));
        first.sync();
        // The first server is not sent back the copy it made.
        QCOMPARE(first.formatLists().size(), 1);
    }
};

QTEST_MAIN(TestConnectionClipboardBridge)
#include "tst_connection_clipboardbridge.moc"
