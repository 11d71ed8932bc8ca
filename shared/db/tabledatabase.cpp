#include "shared/db/tabledatabase.h"

#include "shared/db/dbconnection.h"
#include "shared/db/jetddl.h"
#include "shared/db/statementguard.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

// Paths in messages use the platform's separators, so a path shows with backslashes on Windows.
QString nativePath(const QString &path) {
    return QDir::toNativeSeparators(path);
}

// Reads the file header without any write: only files of the suite are handed to SQLite, so a
// foreign file never gets a journal, a lock file or a changed byte.
bool checkHeader(const QString &path, DbError *error) {
    // Each failed test gives its own error kind, in this order: missing, a folder, unreadable, too
    // short or wrong header string, and wrong marker.
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = {DbErrorKind::FileMissing,
                  QStringLiteral("找不到数据库文件“%1”。").arg(nativePath(path))};
        return false;
    }
    if (info.isDir()) {
        *error = {DbErrorKind::CannotOpen,
                  QStringLiteral("“%1”是一个文件夹，不是数据库文件。").arg(nativePath(path))};
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = {DbErrorKind::CannotOpen,
                  QStringLiteral("无法读取文件“%1”：没有访问权限。").arg(nativePath(path))};
        return false;
    }
    // An SQLite header is 100 bytes long. A shorter file is refused as NotADatabase before any
    // SQLite call, and so is the empty file that beginCreation leaves before its first commit.
    const QByteArray header = file.read(100);
    static const QByteArray magic("SQLite format 3\0", 16);
    if (header.size() < 100 || !header.startsWith(magic)) {
        *error = {DbErrorKind::NotADatabase,
                  QStringLiteral("“%1”不是可以识别的数据库文件。").arg(nativePath(path))};
        return false;
    }
    const qint32 applicationId = qFromBigEndian<qint32>(header.constData() + 68);
    if (applicationId != TableDatabase::ApplicationId) {
        *error = {DbErrorKind::ForeignDatabase,
                  QStringLiteral("“%1”是其他程序的数据库文件，不是本系统建立的数据库。")
                      .arg(nativePath(path))};
        return false;
    }
    return true;
}

// Runs SQL that returns no rows and binds no values. SQLite's own message text is not requested,
// so the connection's engineError turns the result code into the DbError.
bool execPlain(DbConnection &conn, const char *sql, DbError *error) {
    const int rc = sqlite3_exec(conn.db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        *error = conn.engineError(rc);
        return false;
    }
    return true;
}

// sqlite3_open_v2 can hand back a handle even when it fails, so every failed path calls close()
// before returning null.
std::shared_ptr<DbConnection> connect(const QString &path, int flags, DbError *error) {
    auto conn = std::make_shared<DbConnection>();
    conn->path = path;
    const QByteArray file = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(file.constData(), &conn->db, flags, nullptr);
    if (rc != SQLITE_OK) {
        *error = conn->engineError(rc);
        conn->close();
        return nullptr;
    }
    sqlite3_extended_result_codes(conn->db, 1);
    // Extended codes give engineError finer result codes. A locked file is retried for up to 3000
    // ms before SQLITE_BUSY comes back. In cache_size a negative number counts KiB, so the page
    // cache may grow to 32768 KiB, that is 32 MiB.
    sqlite3_busy_timeout(conn->db, 3000);
    // Every write reaches the disk before the call returns, and EXTRA also syncs the folder once
    // the rollback journal is removed, so that a commit outlasts a power loss. Opening writes
    // nothing: the journal mode is chosen when the file is created.
    if (!execPlain(*conn, "PRAGMA synchronous=EXTRA", error) ||
        !execPlain(*conn, "PRAGMA cache_size=-32768", error)) {
        conn->close();
        return nullptr;
    }
    return conn;
}

}  // namespace

TableDatabase::TableDatabase(std::shared_ptr<DbConnection> connection)
    : m_conn(std::move(connection)) {}

// Closing here, rather than at the last shared owner, makes row sets that outlive the database
// find the connection closed.
TableDatabase::~TableDatabase() {
    close();
}

std::unique_ptr<TableDatabase> TableDatabase::create(const QString &path, DbError *error) {
    return createFile(path, true, error);
}

std::unique_ptr<TableDatabase> TableDatabase::beginCreation(const QString &path, DbError *error) {
    std::unique_ptr<TableDatabase> db = createFile(path, false, error);
    if (!db)
        return db;
    // The file header is written with the first commit, so the file is empty until then and
    // the whole creation costs one round of disk syncs.
    DbError local;
    // BEGIN IMMEDIATE takes the write lock before anything is written. user_version is set inside
    // the transaction, so the first commit writes a header that already carries it.
    if (!db->beginTransaction() || !execPlain(*db->m_conn, "PRAGMA user_version=1", &local)) {
        // The error comes from the step that failed: execPlain fills local, and beginTransaction
        // leaves its error in lastError.
        if (error)
            *error = local.isError() ? local : db->lastError();
        // The object is destroyed first, so the connection is closed before the file is removed.
        db.reset();
        QFile::remove(path);
    }
    return db;
}

bool TableDatabase::commitCreation() {
    if (!isOpen())
        return fail(m_conn ? m_conn->closedError() : DbError());
    // Setting application_id inside the creation transaction means the marker and everything
    // written before it reach the disk in one commit. If that write fails, the whole creation is
    // rolled back.
    const QByteArray marker = "PRAGMA application_id=" + QByteArray::number(ApplicationId);
    DbError error;
    if (!execPlain(*m_conn, marker.constData(), &error)) {
        rollbackTransaction();
        return fail(error);
    }
    return commitTransaction();
}

bool TableDatabase::beginTransaction() {
    if (!isOpen())
        return fail(m_conn ? m_conn->closedError() : DbError());
    DbError error;
    // IMMEDIATE takes the reserved lock at once. A conflicting writer therefore shows up here,
    // after the busy wait, and not at the first write.
    return execPlain(*m_conn, "BEGIN IMMEDIATE", &error) || fail(error);
}

bool TableDatabase::commitTransaction() {
    if (!isOpen())
        return fail(m_conn ? m_conn->closedError() : DbError());
    DbError error;
    if (execPlain(*m_conn, "COMMIT", &error))
        return true;
    // A failed COMMIT can leave the transaction open. Rolling back restores the state before the
    // begin and raises the epoch. lastError then holds the COMMIT error, not a rollback one.
    rollbackTransaction();
    return fail(error);
}

void TableDatabase::rollbackTransaction() {
    if (!isOpen())
        return;
    // get_autocommit returns zero only inside a transaction, so no ROLLBACK is sent when none is
    // open. Its result is ignored, and the epoch is raised in both cases.
    if (!sqlite3_get_autocommit(m_conn->db))
        sqlite3_exec(m_conn->db, "ROLLBACK", nullptr, nullptr, nullptr);
    // Row sets keep row lists and positions: make them read their tables again.
    ++m_conn->epoch;
}

std::unique_ptr<TableDatabase> TableDatabase::createFile(const QString &path, bool marked,
                                                         DbError *error) {
    DbError local;
    // err refers to the caller's DbError or to a local one, so the code below can write it without
    // null checks.
    DbError &err = error ? *error : local;
    err = DbError();
    // An existing path is refused before SQLite sees it, so the cleanup below never removes a file
    // that was already there.
    if (QFileInfo::exists(path)) {
        err = {DbErrorKind::AlreadyExists,
               QStringLiteral("文件“%1”已经存在。").arg(nativePath(path))};
        return nullptr;
    }
    auto conn =
        connect(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, &err);
    if (!conn) {
        // For CannotOpen, the engine's message is replaced by one that names the likely causes.
        if (err.kind == DbErrorKind::CannotOpen)
            err.text = QStringLiteral("无法建立数据库文件“%1”：文件夹不存在或没有写入权限。")
                           .arg(nativePath(path));
        // Opening with SQLITE_OPEN_CREATE may already have made the file, and the path did not
        // exist a moment earlier, so it is removed.
        QFile::remove(path);
        return nullptr;
    }
    // The rollback journal keeps the database a single file between writes. Writing the marker
    // also writes the file header, so the new file is a complete database; an unmarked file gets
    // its header in the creation transaction (beginCreation).
    const QByteArray marker = "PRAGMA application_id=" + QByteArray::number(ApplicationId);
    // The journal mode is set first, so the marker and version writes already use a rollback
    // journal that is deleted after each commit.
    if (!execPlain(*conn, "PRAGMA journal_mode=DELETE", &err) ||
        (marked && (!execPlain(*conn, marker.constData(), &err) ||
                    !execPlain(*conn, "PRAGMA user_version=1", &err)))) {
        conn->close();
        QFile::remove(path);
        return nullptr;
    }
    return std::unique_ptr<TableDatabase>(new TableDatabase(std::move(conn)));
}

std::unique_ptr<TableDatabase> TableDatabase::open(const QString &path, DbError *error) {
    DbError local;
    DbError &err = error ? *error : local;
    err = DbError();
    // The header test comes before SQLite opens the file. That, with no CREATE flag, means a
    // missing path is not created and a foreign file is not touched.
    if (!checkHeader(path, &err))
        return nullptr;
    auto conn = connect(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, &err);
    if (!conn)
        return nullptr;
    // A damaged file passes the header test; reading the schema finds it out.
    sqlite3_stmt *statement =
        conn->prepare(QStringLiteral("select count(*) from sqlite_master"), &err);
    if (!statement)
        return nullptr;
    {
        // The guard resets the statement at the end of this block, on the error return too, so no
        // read stays open on the connection.
        StatementGuard guard(statement);
        const int rc = sqlite3_step(statement);
        // Any result but a row, such as SQLITE_NOTADB or SQLITE_CORRUPT from a damaged schema,
        // becomes the returned error.
        if (rc != SQLITE_ROW) {
            err = conn->engineError(rc);
            return nullptr;
        }
    }
    return std::unique_ptr<TableDatabase>(new TableDatabase(std::move(conn)));
}

// Stores the error and returns false, so callers can write "return fail(...)".
bool TableDatabase::fail(const DbError &error) {
    m_error = error;
    return false;
}

bool TableDatabase::isOpen() const {
    return m_conn && m_conn->isOpen();
}

bool TableDatabase::isReadOnly() const {
    // sqlite3_db_readonly returns 1 for read-only, 0 for writable and -1 when there is no such
    // database; only 1 counts.
    return isOpen() && sqlite3_db_readonly(m_conn->db, "main") == 1;
}

QString TableDatabase::path() const {
    return m_conn ? m_conn->path : QString();
}

void TableDatabase::close() {
    if (m_conn)
        m_conn->close();
}

bool TableDatabase::execute(const QString &createTable) {
    m_error = DbError();
    JetCreateTable parsed;
    // The parser writes its Syntax error into m_error directly.
    if (!parseJetCreateTable(createTable, &parsed, &m_error))
        return false;
    // hasTable returns false both when the table is absent and when tableNames failed. Only
    // m_error tells these cases apart.
    const bool exists = hasTable(parsed.table);
    if (m_error.isError())
        return false;
    // Names compare case-insensitively, so a text creating [ABC] is refused when abc exists.
    if (exists)
        return fail(
            {DbErrorKind::TableExists, QStringLiteral("表“%1”已经存在。").arg(parsed.table)});
    QStringList columns;
    for (const FieldInfo &field : std::as_const(parsed.fields))
        columns << quoteIdentifier(field.name) + QLatin1Char(' ') + declaredTypeOf(field);
    // Identifiers come from the statement itself and are quoted; no value is ever part of it.
    const QString sql = QStringLiteral("CREATE TABLE %1 (%2)")
                            .arg(quoteIdentifier(parsed.table), columns.join(QLatin1String(", ")));
    if (!isOpen())
        return fail(m_conn->closedError());
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_exec(m_conn->db, text.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return fail(m_conn->engineError(rc));
    // bump changes the version that row sets compare in ensureFresh, so row sets already open on
    // this name reload their row lists.
    m_conn->bump(parsed.table);
    return true;
}

bool TableDatabase::inTransaction(const std::function<bool()> &work) {
    m_error = DbError();
    if (!isOpen())
        return fail(m_conn->closedError());
    int rc = sqlite3_exec(m_conn->db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return fail(m_conn->engineError(rc));
    // When work returns false, no COMMIT is tried. m_error then stays as cleared above, because
    // work reports its errors elsewhere.
    if (work()) {
        rc = sqlite3_exec(m_conn->db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            return true;
        m_error = m_conn->engineError(rc);
    }
    // This is reached both when work declined and when COMMIT failed. The rollback's own result is
    // ignored.
    sqlite3_exec(m_conn->db, "ROLLBACK", nullptr, nullptr, nullptr);
    // Row sets may hold rows that were just taken back: every table counts as changed.
    ++m_conn->epoch;
    return false;
}

std::optional<QStringList> TableDatabase::tableNames() {
    m_error = DbError();
    if (!isOpen()) {
        m_error = m_conn->closedError();
        return std::nullopt;
    }
    if (!m_conn->checkFileInPlace(&m_error))
        return std::nullopt;
    // The escaped LIKE skips SQLite's internal tables whose names start with sqlite_. Without the
    // escape, the underscore would match any character. Ordering by rowid lists tables in their
    // sqlite_master row order.
    sqlite3_stmt *statement = m_conn->prepare(
        QStringLiteral("select name from sqlite_master where type='table' and name not like "
                       "'sqlite\\_%' escape '\\' order by rowid"),
        &m_error);
    if (!statement)
        return std::nullopt;
    StatementGuard guard(statement);
    QStringList names;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        names << columnText(statement, 0);
    if (rc != SQLITE_DONE) {
        m_error = m_conn->engineError(rc);
        return std::nullopt;
    }
    return names;
}

bool TableDatabase::hasTable(const QString &name) {
    const std::optional<QStringList> names = tableNames();
    // A failed lookup also gives false; callers that need to know read lastError.
    return names && names->contains(name, Qt::CaseInsensitive);
}

std::unique_ptr<TableRowSet> TableDatabase::openTable(const QString &name) {
    m_error = DbError();
    const std::optional<QStringList> names = tableNames();
    if (!names)
        return nullptr;
    QString table;
    // The stored spelling is kept, so openTable("abc") on a table stored as ABC builds its SQL and
    // messages with ABC.
    for (const QString &candidate : *names) {
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            table = candidate;
    }
    if (table.isEmpty()) {
        m_error = {
            DbErrorKind::TableMissing,
            QStringLiteral("在数据库“%1”中找不到表“%2”。").arg(nativePath(m_conn->path), name)};
        return nullptr;
    }
    sqlite3_stmt *statement =
        m_conn->prepare(QStringLiteral("select name, type from pragma_table_info(?)"), &m_error);
    if (!statement)
        return nullptr;
    StatementGuard guard(statement);
    bindVariant(statement, 1, table);
    QVector<FieldInfo> fields;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        FieldInfo field;
        field.name = columnText(statement, 0);
        const QString declared = columnText(statement, 1);
        // A column this store did not declare is read and written as plain text.
        if (!fieldTypeFromDeclared(declared, &field)) {
            // Memo with size 0 has no length limit, because convertValue measures the length only
            // for Text fields.
            field.type = FieldType::Memo;
            field.size = 0;
        }
        fields.append(field);
    }
    if (rc != SQLITE_DONE) {
        m_error = m_conn->engineError(rc);
        return nullptr;
    }
    // The row set shares this connection, so it sees the same table versions and the same closed
    // state.
    return std::unique_ptr<TableRowSet>(new TableRowSet(m_conn, table, fields));
}
