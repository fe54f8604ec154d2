#include "render/render_protocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quarrow::render {

namespace {

// A positive whole number of milliseconds, or the fallback.
int Milliseconds(const QJsonValue& value, int fallback) {
    if (!value.isDouble()) return fallback;
    const double ms = value.toDouble();
    return ms >= 0 && ms <= 24.0 * 3600 * 1000 ? static_cast<int>(ms) : fallback;
}

}  // namespace

std::optional<RenderRequest> ParseRenderRequest(const QByteArray& line, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (!document.isObject()) {
        *error = parseError.error != QJsonParseError::NoError ? "not JSON: " + parseError.errorString()
                                                              : QString("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    RenderRequest request;
    request.url = object.value("url").toString();
    if (request.url.isEmpty()) {
        *error = "no url";
        return std::nullopt;
    }
    request.deadlineMs = Milliseconds(object.value("deadlineMs"), request.deadlineMs);
    request.settleMs = Milliseconds(object.value("settleMs"), request.settleMs);
    request.userAgent = object.value("userAgent").toString();
    for (const QJsonValue& host : object.value("blockedHosts").toArray())
        if (!host.toString().isEmpty()) request.blockedHosts.insert(host.toString().toLower());
    return request;
}

QByteArray RenderResultLine(const RenderResult& result) {
    QJsonObject object{{"url", result.url}, {"ok", result.ok}};
    if (!result.error.isEmpty()) object.insert("error", result.error);
    if (result.timedOut) object.insert("timedOut", true);
    if (result.ok) object.insert("html", result.html);
    object.insert("requested", QJsonArray::fromStringList(result.requested));
    object.insert("blocked", result.blocked);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

}  // namespace quarrow::render
