#include "AppInfo.h"

#include <QDir>
#include <QFileInfo>

#include <climits>
#include <unistd.h>

namespace {
// The kernel's own record of the running image; it does not depend on argv or on the
// current directory, and it exists before QCoreApplication does.
QString runningExecutable() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    return QString::fromLocal8Bit(buffer, static_cast<qsizetype>(length));
}
} // namespace

const AppInfo& AppInfo::current() {
    static const AppInfo info = fromExecutable(runningExecutable());
    return info;
}

AppInfo AppInfo::fromExecutable(const QString& executablePath) {
    return {directoryOf(executablePath), titleOf(executablePath)};
}

QString AppInfo::directoryOf(const QString& executablePath) {
    QString folder = QFileInfo(executablePath).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString AppInfo::titleOf(const QString& executablePath) {
    const QString name = QFileInfo(executablePath).fileName();
    const QString stem = name.section(QLatin1Char('.'), 0, 0);
    return stem.left(1) + stem.mid(1).toLower();
}
