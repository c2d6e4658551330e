#pragma once

#include <QMetaEnum>
#include <QNetworkReply>

namespace shared {

// The enumerator name of a network error for log lines ("ContentNotFoundError").
inline const char* networkErrorName(QNetworkReply::NetworkError error)
{
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return name != nullptr ? name : "UnknownError";
}

} // namespace shared
