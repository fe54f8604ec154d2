/*
 * Turns the helper's JSON lines into requests and results: each input line is parsed either as a
 * render request or as an answer to a filter question, and each result or question goes out as one
 * compact JSON object ending in a newline. A request must be a JSON object with a non-empty url,
 * and any other field that is missing or out of range keeps the default of RenderRequest. Filter
 * answers are told apart from requests only by their "allow" key, so both can share one input
 * stream.
 */
#include "render/render_protocol.h"

#include "render/cookie_records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quarrow::render {

namespace {

// A positive whole number of milliseconds, or the fallback.
int Milliseconds(const QJsonValue& value, int fallback) {
    if (!value.isDouble()) return fallback;
    const double ms = value.toDouble();
    // Any JSON number passes the isDouble check, and the cast truncates it: 1500.7 becomes 1500,
    // while -1, 90000000 (over a day) or the string "500" give the fallback.
    return ms >= 0 && ms <= 24.0 * 3600 * 1000 ? static_cast<int>(ms) : fallback;
}

}  // namespace

std::optional<RenderRequest> ParseRenderRequest(const QByteArray& line, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    // A line such as [1] or 42 parses with NoError yet is no object, hence the second message.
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
    // The fallback is the field's own default, so an absent or bad value keeps 20000 and 250.
    request.deadlineMs = Milliseconds(object.value("deadlineMs"), request.deadlineMs);
    request.settleMs = Milliseconds(object.value("settleMs"), request.settleMs);
    request.userAgent = object.value("userAgent").toString();
    // Blank entries are skipped, and names are lower-cased because the recorder looks up the
    // lower-cased host of each request.
    for (const QJsonValue& host : object.value("blockedHosts").toArray())
        if (!host.toString().isEmpty()) request.blockedHosts.insert(host.toString().toLower());
    request.askFilter = object.value("askFilter").toBool();
    for (const QJsonValue& record : object.value("cookies").toArray())
        if (const auto cookie = CookieFromRecord(record.toObject())) request.cookies << *cookie;
    if (object.value("login").isObject()) {
        const QJsonObject login = object.value("login").toObject();
        // A missing user or password becomes an empty string; a login that is not an object leaves
        // login empty.
        request.login = RenderRequest::Login{login.value("user").toString(), login.value("password").toString()};
    }
    return request;
}

QByteArray RenderResultLine(const RenderResult& result) {
    QJsonObject object{{"url", result.url}, {"ok", result.ok}};
    if (!result.error.isEmpty()) object.insert("error", result.error);
    if (result.timedOut) object.insert("timedOut", true);
    // The html goes out only for a successful page, and error and timedOut only when set.
    if (result.ok) object.insert("html", result.html);
    object.insert("requested", QJsonArray::fromStringList(result.requested));
    object.insert("blocked", result.blocked);
    object.insert("setCookies", result.setCookies);
    // Compact output keeps the whole object on one line, which the trailing newline ends.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray FilterQuestionLine(const QUrl& url) {
    const QJsonObject object{{"ask", url.toString(QUrl::FullyEncoded)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<bool> ParseFilterAnswer(const QByteArray& line) {
    const QJsonDocument document = QJsonDocument::fromJson(line);
    // A request line has no "allow" key and gives nullopt; a non-boolean "allow" value reads as
    // false.
    if (!document.isObject() || !document.object().contains("allow")) return std::nullopt;
    return document.object().value("allow").toBool();
}

}  // namespace quarrow::render
