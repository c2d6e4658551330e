#include "firstinstancetester.h"

#include <stdexcept>
#include <string>

namespace shared {

const QString FirstInstanceTester::UNIQUE_KEY = QStringLiteral("7c1e4f52-93a8-4d6b-b0e2-5f3a9d81c6e4");

FirstInstanceTester::FirstInstanceTester(QObject* parent) : FirstInstanceTester(UNIQUE_KEY, parent) { }

FirstInstanceTester::FirstInstanceTester(const QString& key, QObject* parent) : QObject(parent), m_sharedMemory(key)
{
    m_isFirstInstance = m_sharedMemory.create(1, QSharedMemory::ReadWrite);
    if (!m_isFirstInstance && m_sharedMemory.error() == QSharedMemory::AlreadyExists) {
        // A segment left by a process that died has no other attachment: attaching
        // and detaching removes it, so the second creation succeeds. A segment held
        // by a live launcher survives the detach and the creation fails again.
        if (m_sharedMemory.attach(QSharedMemory::ReadWrite)) {
            m_sharedMemory.detach();
        }
        m_isFirstInstance = m_sharedMemory.create(1, QSharedMemory::ReadWrite);
    }
    if (!m_isFirstInstance && m_sharedMemory.error() != QSharedMemory::AlreadyExists) {
        throw std::runtime_error("QSharedMemory::SharedMemoryError(" +
                                 std::to_string(static_cast<int>(m_sharedMemory.error())) + ")");
    }
}

} // namespace shared
