#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTcpServer>
#include <QUrl>

// A small HTTP server on 127.0.0.1 inside the test process: fixed pages by path, optionally
// answered late, with a count of the requests for each path.
class LocalHttpServer {
public:
    LocalHttpServer();
    ~LocalHttpServer();

    bool start();
    QUrl url(const QString& path) const;
    void setPage(const QString& path, const QByteArray& html, int delayMs = 0);
    int hits(const QString& path) const { return m_Hits.value(path); }

private:
    struct Page {
        QByteArray html;
        int delayMs = 0;
    };
    void answer(QTcpSocket* socket);

    QTcpServer m_Server;
    QHash<QString, Page> m_Pages;
    QHash<QString, int> m_Hits;
};
