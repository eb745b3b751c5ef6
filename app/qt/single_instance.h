#pragma once
// One dialog per user: a later start asks the running one to come to the
// front through a local socket named after the window class and the user.

#include <QLocalServer>
#include <QObject>
#include <QString>

class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);

    // "hoviClass-<uid>".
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
