// One running instance per user and settings: a lock file held for the whole run and a local
// socket beside it on which the running instance listens. A second start finds the lock
// taken, tells the running instance to restore and raise its window, and ends.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace orvane::platform {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        First,        // this process runs; raiseRequested() fires when another start asks
        AlreadyRuns,  // another process holds the lock
        NoLock,       // the lock could not be made at all (this process runs unguarded)
    };

    // name: "D90MFP"; the lock and the socket live in the user's runtime folder, keyed by
    // the settings folder, so runs with other settings (tests) never meet this user's program.
    SingleInstance(const QString& name, const QString& settingsFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    Outcome acquire();
    // From a second start: asks the running instance to raise its window. False when it could
    // not be reached within timeoutMs (it may still be starting).
    bool notifyRunning(int timeoutMs = 3000);

    QString lockPath() const { return m_lockPath; }
    QString socketPath() const { return m_socketPath; }

signals:
    void raiseRequested();

private:
    QString m_lockPath, m_socketPath;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

}  // namespace orvane::platform
