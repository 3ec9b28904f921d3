#pragma once

// One running application per user: a second launch asks the first to show its window and
// then ends. The socket lives in the user's private runtime folder.

#include <QObject>
#include <QString>

class QLocalServer;

namespace tolvane {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The socket path: $XDG_RUNTIME_DIR/tolvane/instance, else a private folder of the user.
    static QString defaultPath();
    explicit SingleInstance(QString path, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Asks a running instance to activate; true when one answered.
    bool activateRunning(int timeoutMs = 500) const;
    // Listens for later launches; false when the socket cannot be taken.
    bool listen();

Q_SIGNALS:
    void activationRequested();

private:
    QString path_;
    QLocalServer* server_ = nullptr;
};

}  // namespace tolvane
