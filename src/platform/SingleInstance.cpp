/*
 * Lets one process own a lock file and listen on a local socket, while a later process uses the
 * same two paths to reach it. The constructor just derives the paths; acquire() takes the lock and
 * then starts listening. After AlreadyRuns, notifyRunning() connects and sends one line, which the
 * owner turns into raiseRequested() before it hangs up.
 */
#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace orvane::platform {

namespace {

constexpr char kRaise[] = "raise\n";

QString runtimeFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

}  // namespace

SingleInstance::SingleInstance(const QString& name, const QString& settingsFolder, QObject* parent)
    : QObject(parent) {
    // The absolute path gives one key to relative and absolute spellings of a folder. Twelve hex
    // digits keep the name short, as Unix socket paths are limited to about 100 bytes.
    const QByteArray key = QCryptographicHash::hash(QDir(settingsFolder).absolutePath().toUtf8(),
                                                    QCryptographicHash::Sha256)
                               .toHex()
                               .left(12);
    const QString base = runtimeFolder() + QLatin1String("/orvane-") + name + QLatin1Char('-') + QString::fromLatin1(key);
    m_lockPath = base + QLatin1String(".lock");
    m_socketPath = base + QLatin1String(".socket");
}

// The server closes before the members go, and m_lock is destroyed last, so the socket is gone
// before another process can take the lock.
SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
}

SingleInstance::Outcome SingleInstance::acquire() {
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    m_lock->setStaleLockTime(0);  // only a dead owner makes the lock stale
    if (!m_lock->tryLock(0)) {
        // LockFailedError means that another process holds the lock; other errors, such as a
        // folder without write permission, end as NoLock with no server.
        if (m_lock->error() == QLockFile::LockFailedError)
            return Outcome::AlreadyRuns;
        return Outcome::NoLock;
    }
    // Holding the lock, a socket file left at the path belongs to a run that ended.
    QLocalServer::removeServer(m_socketPath);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the loop empties the queue.
        while (QLocalSocket* peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (peer->readAll().contains('\n'))
                    emit raiseRequested();
                peer->disconnectFromServer();
            });
        }
    });
    m_server->listen(m_socketPath);
    return Outcome::First;
}

bool SingleInstance::notifyRunning(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(m_socketPath);
        // At least 1 ms is passed on, because a negative timeout would wait without limit.
        if (socket.waitForConnected(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
            socket.write(kRaise);
            bool sent = socket.waitForBytesWritten(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
            // Gives the owner up to 500 ms to read the line and hang up; the outcome does not
            // change the result.
            socket.waitForDisconnected(static_cast<int>(std::min<qint64>(500, std::max<qint64>(1, deadline.remainingTime()))));
            return sent;
        }
        // The running instance may hold the lock without listening yet.
        QThread::msleep(50);
    }
    return false;
}

}  // namespace orvane::platform
