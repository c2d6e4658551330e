#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

namespace korvane::fuzz {

// The fuzzer's bytes as a QByteArray without a copy: the readers under test
// take QByteArray, and a copy per execution would only cost speed.
inline QByteArray bytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Readers log what they reject; at millions of executions a second that is
// only noise (and time), so messages are dropped. A QCoreApplication exists
// for the code that asks for one (settings, locale).
inline void initialize()
{
    static int argc = 1;
    static char name[] = "korvane_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

} // namespace korvane::fuzz
