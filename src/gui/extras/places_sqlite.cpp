/*
 * Opens a Firefox places database through a Qt SQLite connection with a name unique to this call,
 * runs kPlacesQuery and turns each result row into a PlacesRow. ReadPlacesSqlite manages the
 * connection from start to end: it registers the name, lets Query open and read, and closes and
 * removes it before any error is thrown again.
 */
#include "gui/extras/places_sqlite.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <stdexcept>

namespace quarrow::gui {

namespace {

// Rows are read once, in order, so the query is forward-only. Columns 0 to 6 fill the PlacesRow
// fields in order.
std::vector<PlacesRow> Query(QSqlDatabase& db, const std::string& file) {
    db.setDatabaseName(QString::fromStdString(file));
    if (!db.open()) throw std::runtime_error(db.lastError().text().toStdString());
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QString::fromLatin1(kPlacesQuery))) throw std::runtime_error(query.lastError().text().toStdString());
    std::vector<PlacesRow> rows;
    while (query.next())
        rows.push_back({query.value(0).toLongLong(), query.value(1).toLongLong(), query.value(2).toInt(),
                        query.value(3).toInt(), query.value(4).toString().toStdString(),
                        query.value(5).toString().toStdString(), query.value(6).toString().toStdString()});
    return rows;
}

}  // namespace

std::vector<PlacesRow> ReadPlacesSqlite(const std::string& file) {
    if (!QSqlDatabase::isDriverAvailable("QSQLITE"))
        throw std::runtime_error("Qt's SQLite driver is not installed (Debian package libqt6sql6-sqlite)");
    // Atomic, so calls on different threads never build the same name; the third call gets
    // "quarrow-places-2".
    static QAtomicInt next;
    const QString name = QStringLiteral("quarrow-places-%1").arg(next.fetchAndAddRelaxed(1));
    std::vector<PlacesRow> rows;
    std::string error;
    {
        // db lives only in this block, so no handle to the connection is left when removeDatabase
        // runs after it.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        try {
            rows = Query(db, file);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // The error is kept as text and thrown only after the removal, so cleanup runs on both paths.
    if (!error.empty()) throw std::runtime_error(error);
    return rows;
}

}  // namespace quarrow::gui
