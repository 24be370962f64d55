#pragma once

#include <QCloseEvent>
#include <QPointer>
#include <QStringList>
#include <QWidget>

// Stands in for the manager window: writes what happens to it into a log that outlives it, and
// refuses to close when told to, as the real one does while connections are open.
class RecordingManager : public QWidget {
public:
    explicit RecordingManager(QStringList* log) : m_Log(log) {}
    ~RecordingManager() override {
        m_Log->append(watched ? QStringLiteral("destroyed, watched alive")
                              : QStringLiteral("destroyed, watched gone"));
    }

    bool refuseClose = false;
    QPointer<QObject> watched; // something that must still exist when the manager goes

protected:
    void closeEvent(QCloseEvent* event) override {
        m_Log->append(refuseClose ? QStringLiteral("close refused") : QStringLiteral("closed"));
        event->setAccepted(!refuseClose);
    }

private:
    QStringList* m_Log;
};
