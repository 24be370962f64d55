#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QUrl>

class QTcpServer;

// A small HTTP/1.1 server on 127.0.0.1 for the tests. It runs on a thread of its own, so it
// answers even while the test's thread sits in a blocking call. Unknown paths get a 404.
class TestHttpServer : public QObject {
    Q_OBJECT
public:
    struct Response {
        int status = 200;
        QByteArray contentType = "text/plain; charset=utf-8";
        QByteArray body;
        bool silent = false; // accept the request and never answer it
    };
    struct Request {
        QByteArray method;
        QByteArray path; // with the query
        QByteArray userAgent;
    };

    TestHttpServer();
    ~TestHttpServer() override;

    // Starts listening on a free port of 127.0.0.1; false when that failed.
    bool start();
    void stop();
    QUrl url(const QString& path = QString()) const;
    quint16 port() const { return m_port; }

    void setResponse(const QByteArray& path, const Response& response);
    QList<Request> requests() const;
    QList<QByteArray> requestedPaths() const;

    // A loopback port on which nothing listens: connections to it are refused.
    static quint16 closedPort();

private:
    Q_INVOKABLE bool listenInThread();
    Q_INVOKABLE void closeInThread();
    void onNewConnection();
    Response responseFor(const QByteArray& path) const;

    QThread m_thread;
    QTcpServer* m_server = nullptr; // lives on m_thread
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    QHash<QByteArray, Response> m_responses;
    QList<Request> m_requests;
};
