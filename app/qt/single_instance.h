#pragma once
// One dialog per user: a later start asks the running one to come to the
// front through a local socket named after the window class and the user, in
// a folder only the user can enter.

#include <QLocalServer>
#include <QObject>
#include <QString>

class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);

    // "<tempDir>/hovi-<uid>", the socket's folder when $XDG_RUNTIME_DIR is not usable.
    static QString ownFolder(const QString& tempDir);

    // The folder for the socket: runtimeDir ($XDG_RUNTIME_DIR) when it is a
    // private folder of ours, else ownFolder(tempDir), created if missing.
    // Private means: a directory, not a link, owned by our uid, mode 0700.
    // Empty when that folder exists but is not private: another user may have
    // made it, so it is not used.
    static QString socketFolder(const QString& runtimeDir, const QString& tempDir);

    // "<socketFolder>/hoviClass-<uid>" for this process's environment; empty
    // when there is no private folder for it.
    static QString defaultName();

    // True when a running instance answered; it was asked to come to the front.
    bool askRunningInstance();
    // Answers later starts from now on; a socket left by a crashed instance is
    // removed first. False when the name could not be taken.
    bool listen();

signals:
    void frontRequested();

private:
    void onNewConnection();

    QString name_;
    QLocalServer server_;
};
