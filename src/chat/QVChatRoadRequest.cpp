// The road's one request, apart from its parsing so that the readers build without the network.
#include "chat/QVChatRoad.h"

#include "services/QVNetworkRequest.h"
#include "services/QVUrl.h"

#include <QJsonObject>

void QVChatRoad::postOneMessage(const QString& content, const std::optional<QByteArray>& tokenData, bool tokenSuccess,
                                const std::function<void()>& failed,
                                std::function<void(const std::optional<QByteArray>& data, bool success)> replied)
{
    // A missing token body is treated as a failed request, so accessToken gets an empty array with
    // success false and `failed` runs.
    const std::optional<QString> token = accessToken(tokenData.value_or(QByteArray()), tokenSuccess && tokenData);
    if (!token) {
        failed();
        return;
    }
    QVNetworkRequest::postJsonRequest(
        QVUrl::chatUrl(*token), QJsonObject{{QStringLiteral("messages"), singleMessage(content)}},
        [replied = std::move(replied)](const auto&, const auto&, const std::optional<QByteArray>& body, bool ok) {
            replied(body, ok);
        });
}
