#pragma once

#include <QObject>
#include <QSharedMemory>
#include <QString>

namespace shared {

// Tells whether this process is the only one running under a key, by holding a
// one-byte shared-memory segment for the object's lifetime.
class FirstInstanceTester : public QObject
{
    Q_OBJECT
public:
    // Every version of the launcher must use this key: a relaunched launcher has
    // to see the segment of the one it replaces.
    static const QString UNIQUE_KEY;

    explicit FirstInstanceTester(QObject* parent = nullptr);
    FirstInstanceTester(const QString& key, QObject* parent = nullptr);

    bool isFirstInstance() const { return m_isFirstInstance; }

private:
    QSharedMemory m_sharedMemory;
    bool m_isFirstInstance = false;
};

} // namespace shared
