/*
 * Keeps the task form in a database file with one table. Opening checks the file, the table and
 * the seventeen required columns; if any is missing, it writes a store of default rows. An
 * unreadable file is first moved aside under a ".bad-" name. Either way, the file is then read
 * into the form through loadRows. Every write, whether defaults or a save, builds a new database
 * under the pending name and renames it over the store, so a failed write leaves the previous
 * store in place. Each stored row's key ties it to a task row or to the advance reminder.
 */
#include "taskstore.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <QVariant>

#include "shared/db/tabledatabase.h"
#include "shared/db/tablerowset.h"

const QString TaskStore::kTable = QStringLiteral("定时任务");
// Twenty columns: key, date, time, action, two paths, three chime flags, seven weekday flags and
// four day numbers. The constants below name them for reading and writing.
const QString TaskStore::kCreateTable = QStringLiteral(
    "Create Table[定时任务]([时序]TEXT(10),[年月日]DATE,[时分秒]DATE,[操作任务]TEXT(10),[打开文件]"
    "TEXT(255),[关闭程序]TEXT(255),[整点报时]YesNo ,[半点报时]YesNo ,[刻点报时]YesNo ,[周一例外]"
    "YesNo ,[周二例外]YesNo ,[周三例外]YesNo ,[周四例外]YesNo ,[周五例外]YesNo ,[周六例外]YesNo ,"
    "[周日例外]YesNo ,[日例外1]Integer ,[日例外2]Integer ,[日例外3]Integer ,[日例外4]Integer)");

namespace {

const QString kKey = QStringLiteral("时序");
const QString kDate = QStringLiteral("年月日");
const QString kTime = QStringLiteral("时分秒");
const QString kAction = QStringLiteral("操作任务");
const QString kOpenFile = QStringLiteral("打开文件");
const QString kCloseProgram = QStringLiteral("关闭程序");
const QString kChimeColumns[3] = {QStringLiteral("整点报时"), QStringLiteral("半点报时"),
                                  QStringLiteral("刻点报时")};
const QString kWeekdayColumns[7] = {QStringLiteral("周一例外"), QStringLiteral("周二例外"),
                                    QStringLiteral("周三例外"), QStringLiteral("周四例外"),
                                    QStringLiteral("周五例外"), QStringLiteral("周六例外"),
                                    QStringLiteral("周日例外")};
const QString kDayColumns[4] = {QStringLiteral("日例外1"), QStringLiteral("日例外2"),
                                QStringLiteral("日例外3"), QStringLiteral("日例外4")};

// Keys of the rows: task rows 0-5, then the advance reminder (row 6).
const QString kRowKeys[7] = {QStringLiteral("绝对时间"), QStringLiteral("上午"),
                             QStringLiteral("下午"),     QStringLiteral("晚上"),
                             QStringLiteral("相对时间"), QStringLiteral("键鼠无动作"),
                             QStringLiteral("音乐提醒")};
// The advance reminder's row, which stores its minutes, its mode name and its clip.
const QString kReminderKey = kRowKeys[6];

// The seventeen columns a store must have to be used.
QStringList requiredColumns() {
    // The key and the two path columns are not required: loadRows reads them as null when they are
    // absent.
    QStringList names{kAction, kDate, kTime};
    for (const QString &c : kChimeColumns)
        names << c;
    for (const QString &c : kWeekdayColumns)
        names << c;
    for (const QString &c : kDayColumns)
        names << c;
    return names;
}

// Returns -1 for an unknown or empty key. Such a row gives the form only its shared flags.
int rowOfKey(const QString &key) {
    for (int i = 0; i < 7; ++i)
        if (kRowKeys[i] == key)
            return i;
    return -1;
}

// Only these two kinds make a file count as unusable and get it moved aside. Other errors, such as
// I/O, are reported and the file is left where it is.
bool isUnreadable(const DbError &error) {
    return error.kind == DbErrorKind::NotADatabase || error.kind == DbErrorKind::ForeignDatabase;
}

void WriteDefaultFlags(TableRowSet::FieldValues &values) {
    // The default flags: hourly and half-hourly chimes on, quarter-hourly off, no weekday
    // exceptions, and day exceptions of 0.
    values.emplace_back(kChimeColumns[0], true);
    values.emplace_back(kChimeColumns[1], true);
    values.emplace_back(kChimeColumns[2], false);
    for (const QString &c : kWeekdayColumns)
        values.emplace_back(c, false);
    for (const QString &c : kDayColumns)
        values.emplace_back(c, 0);
}

// A number the form shows as text; the fields only ever hold plain numbers.
bool numberOf(const QString &text, const QString &what, int *value, DbError *error) {
    bool ok = false;
    *value = text.trimmed().toInt(&ok);
    if (!ok)
        *error = {DbErrorKind::WrongType,
                  QStringLiteral("“%1”的内容“%2”不是数字，无法存储。").arg(what, text)};
    return ok;
}

// The hours, minutes and seconds texts of a row as a time of day. Minutes of 60 and more carry
// into the hours, so 60 idle minutes are kept as 01:00:00.
bool timeOf(const QString &h, const QString &m, const QString &s, const QString &what, QTime *time,
            DbError *error) {
    int hours = 0, minutes = 0, seconds = 0;
    if (!numberOf(h, what, &hours, error) || !numberOf(m, what, &minutes, error) ||
        !numberOf(s, what, &seconds, error))
        return false;
    // Only minute counts below one day are carried: 90 becomes 01:30:00. A count of 1440 or more
    // is left as it is, and QTime then rejects it as invalid.
    if (minutes >= 60 && minutes < 24 * 60) {
        hours += minutes / 60;
        minutes %= 60;
    }
    *time = QTime(hours, minutes, seconds);
    // Also catches hours above 23, seconds above 59 and negative values.
    if (!time->isValid()) {
        *error = {DbErrorKind::OutOfRange, QStringLiteral("“%1”的时间%2:%3:%4无效，无法存储。")
                                               .arg(what, h.trimmed(), m.trimmed(), s.trimmed())};
        return false;
    }
    return true;
}

void WriteSharedFlags(const TaskFormState &form, const int days[4],
                      TableRowSet::FieldValues &values) {
    // Every saved row carries the same flags, and loadRows merges them from all rows.
    for (int i = 0; i < 3; ++i)
        values.emplace_back(kChimeColumns[i], form.chimes[i]);
    for (int i = 0; i < 7; ++i)
        values.emplace_back(kWeekdayColumns[i], form.weekdays[i]);
    for (int i = 0; i < 4; ++i)
        values.emplace_back(kDayColumns[i], days[i]);
}

QString hms(const QVariant &value, int part) {
    const QTime t = value.toDateTime().time();
    return QString::number(part == 0 ? t.hour() : part == 1 ? t.minute() : t.second());
}

// Makes the rename of a file in this folder durable.
void syncFolder(const QString &folder) {
    // Runs after the rename has already taken effect, so a folder that cannot be opened or synced
    // is passed over silently.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

TaskStore::TaskStore(const QString &storePath, const QString &appDir)
    : m_storePath(storePath), m_appDir(appDir) {}

// Each exit before loadRows leaves the form as it was and does not set loaded. A missing file, a
// missing table or an incomplete column set leads to a fresh store. An unreadable file is first
// kept aside. Any other open error is returned unchanged.
TaskStore::OpenResult TaskStore::OpenTaskStore(TaskFormState &form, const QDateTime &now) {
    OpenResult result;
    // firstRun is set only when creation succeeded, and the return value tells the caller whether
    // to continue.
    auto recreate = [&] {
        result.error = CreateTaskStore(now.date());
        result.firstRun = !result.error.isError();
        return result.firstRun;
    };
    auto recreateUnreadable = [&](const DbError &why) {
        QString moveError;
        const QString aside = keepAside(now, &moveError);
        // If the move fails, no new store is written. The error then joins the reason the file was
        // unreadable with the reason the move failed.
        if (aside.isEmpty()) {
            result.error = {why.kind, why.text + QLatin1Char('\n') + moveError};
            return false;
        }
        result.keptAside = aside;
        const bool made = recreate();
        const QString kept = QStringLiteral("%1\n原来的文件已保留为“%2”")
                                 .arg(why.text, QDir::toNativeSeparators(aside));
        // Even on success an error is returned, keeping the unreadable error's kind, so the user
        // learns where the old file went.
        if (made)
            result.error = {why.kind, kept + QStringLiteral("，并已建立新的任务数据库。")};
        else
            result.error.text =
                kept + QStringLiteral("，新的任务数据库没有建立：\n") + result.error.text;
        return made;
    };

    if (!QFileInfo::exists(m_storePath)) {
        if (!recreate())
            return result;
    } else {
        DbError error;
        auto db = TableDatabase::open(m_storePath, &error);
        if (!db) {
            // For a file that is readable but fails, the error is reported as it is. For an
            // unreadable file, recreateUnreadable has already filled in result.error, and that
            // text is kept.
            if (!isUnreadable(error) || !recreateUnreadable(error)) {
                if (!isUnreadable(error))
                    result.error = error;
                return result;
            }
        } else {
            const auto names = db->tableNames();
            if (!names) {
                const DbError why = db->lastError();
                // The handle is released before the file is renamed aside.
                db->close();
                db.reset();
                if (!isUnreadable(why)) {
                    result.error = why;
                    return result;
                }
                if (!recreateUnreadable(why))
                    return result;
            } else if (!names->contains(kTable)) {
                // A file without the table is not kept aside. The new store replaces it through
                // the rename in writeStore.
                db->close();
                if (!recreate())
                    return result;
            } else {
                auto table = db->openTable(kTable);
                if (!table) {
                    result.error = db->lastError();
                    return result;
                }
                const QStringList columns = table->fieldNames();
                // The table is released before the database is closed.
                table.reset();
                bool complete = true;
                for (const QString &c : requiredColumns())
                    complete = complete && columns.contains(c);
                db->close();
                // Extra columns are accepted. A missing required column replaces the whole store
                // with the default rows.
                if (!complete && !recreate())
                    return result;
            }
        }
    }

    DbError error;
    // The file is opened again on every path, including right after creation, so default rows
    // reach the form through the same loadRows as a stored file.
    auto db = TableDatabase::open(m_storePath, &error);
    if (!db) {
        result.error = error;
        return result;
    }
    auto table = db->openTable(kTable);
    if (!table) {
        result.error = db->lastError();
        return result;
    }
    loadRows(*table, form);
    // loaded is set only if reading left no error on the table.
    if (table->lastError().isError())
        result.error = table->lastError();
    else
        result.loaded = true;
    table.reset();
    db->close();
    return result;
}

void TaskStore::loadRows(TableRowSet &rows, TaskFormState &form) {
    QStringList fields{kKey, kDate, kTime, kAction, kOpenFile, kCloseProgram};
    for (const QString &c : kChimeColumns)
        fields << c;
    for (const QString &c : kWeekdayColumns)
        fields << c;
    for (const QString &c : kDayColumns)
        fields << c;
    // 时序, 打开文件 and 关闭程序 may be missing: they read as null then.
    QStringList present;
    // Only present columns are requested, and the index of a name in present is the index of its
    // value.
    for (const QString &f : fields)
        if (rows.fieldIndex(f) >= 0)
            present << f;
    const auto table = rows.readRows(present);
    if (!table)
        return;
    const QStringList modes = reminderModeNames();
    // Rows are applied in stored order. A later row with the same key overwrites the fields of an
    // earlier one.
    for (const QVector<QVariant> &values : *table) {
        auto field = [&](const QString &name) {
            const int i = present.indexOf(name);
            return i < 0 ? QVariant() : values.at(i);
        };
        const int row = rowOfKey(field(kKey).toString());
        const QVariant time = field(kTime);

        // The row's own part.
        if (row >= 0 && row <= 4) {
            TaskRowState &r = form.rows[row];
            r.hour = hms(time, 0);
            r.minute = hms(time, 1);
            r.second = hms(time, 2);
            if (row == 0)
                form.dateText = shortDateText(field(kDate).toDateTime().date());
        } else if (row == 5) {
            // Whole hours count as 60 minutes each: 60 idle minutes are kept as 01:00:00.
            const QTime t = time.toDateTime().time();
            // 01:30:00 reads back as "90", the inverse of the carry done by timeOf.
            form.rows[5].minute = QString::number(t.hour() * 60 + t.minute());
        } else if (row == 6) {
            const int minutes = time.toDateTime().time().minute();
            form.advanceMinutes = QString::number(minutes);
            // The reminder's clip is kept in the open-file column, and its mode as a name in the
            // action column. An unknown name reads as mode 0.
            form.clipPath = field(kOpenFile).toString();
            const int mode = modes.indexOf(field(kAction).toString());
            form.reminderMode = mode < 0 ? 0 : mode;
        }

        // The shared part: a No never unticks a box.
        for (int i = 0; i < 7; ++i)
            if (field(kWeekdayColumns[i]).toBool())
                form.weekdays[i] = true;
        for (int i = 0; i < 4; ++i) {
            const QVariant day = field(kDayColumns[i]);
            // A null day column keeps the form's value; a stored 0 shows as "0".
            if (!day.isNull())
                form.dayExceptions[i] = QString::number(day.toInt());
        }
        for (int i = 0; i < 3; ++i)
            if (field(kChimeColumns[i]).toBool())
                form.chimes[i] = true;

        // Rows with an unknown key have contributed their shared flags and nothing more.
        if (row < 0)
            continue;
        if (row == 6) {
            // The reminder box is ticked by the presence of this row alone.
            form.reminderTicked = true;
            continue;
        }
        TaskRowState &r = form.rows[row];
        r.action = field(kAction).toString();
        // An action the list does not have never turns into another one: the row stays
        // unticked and its line says why.
        if (!taskActionNames().contains(r.action)) {
            r.ticked = false;
            r.note = unknownActionNote(r.action);
            r.statusLine = r.note;
            continue;
        }
        // Only ticked rows are saved, so every stored row with a known action loads ticked.
        r.ticked = true;
        r.note.clear();
        const QVariant open = field(kOpenFile);
        if (!open.isNull())
            r.openPath = open.toString() == kOpenPlaceholder ? QString() : open.toString();
        const QVariant close = field(kCloseProgram);
        if (!close.isNull())
            r.closePath = close.toString() == kClosePlaceholder ? QString() : close.toString();
        r.statusLine = statusLineFor(r.action, r.openPath, r.closePath);
    }
}

DbError TaskStore::CreateTaskStore(const QDate &today) {
    struct Default {
        int row;
        QTime time;
        QString action;
    };
    // Four task rows plus the reminder. Rows 0 and 5 have no default row and start unticked. The
    // reminder time 00:03 means three advance minutes, and its action column holds the mode name
    // for mode 2.
    const Default defaults[] = {
        {1, QTime(12, 0), QStringLiteral("关闭电脑")},
        {2, QTime(18, 0), QStringLiteral("关闭电脑")},
        {3, QTime(23, 45), QStringLiteral("关闭电脑")},
        {4, QTime(1, 15), QStringLiteral("实时报时")},
        {6, QTime(0, 3), QStringLiteral("两者同时提醒")},
    };
    // Joined without a separator, so the clip is found only when m_appDir ends in one.
    const QString clip = m_appDir + QStringLiteral("Advance3.wav");
    return writeStore([&](TableRowSet &rows, DbError *error) {
        int written = 0;
        for (const Default &d : defaults) {
            const bool reminder = d.row == 6;
            TableRowSet::FieldValues values{
                {kKey, kRowKeys[d.row]},
                {kDate, today},
                {kTime, d.time},
                {kAction, d.action},
                {kOpenFile, reminder ? clip : kOpenPlaceholder},
                {kCloseProgram, reminder ? clip : kClosePlaceholder},
            };
            WriteDefaultFlags(values);
            if (!rows.addRow(values)) {
                *error = rows.lastError();
                return false;
            }
            // Reports the running count of written rows, if a listener is set.
            if (m_rowWritten)
                m_rowWritten(++written);
        }
        return true;
    });
}

DbError TaskStore::SaveTaskStore(const TaskFormState &form, const QDate &today) {
    // Any invalid field returns false. writeStore then removes the pending file, so the store on
    // disk stays as it was.
    return writeStore([&](TableRowSet &rows, DbError *error) {
        int days[4];
        // The day exceptions are checked first, since every row carries them. An empty box stops
        // the save.
        for (int i = 0; i < 4; ++i)
            if (!numberOf(form.dayExceptions[i], QStringLiteral("例外日期"), &days[i], error))
                return false;
        int written = 0;
        auto append = [&](TableRowSet::FieldValues values) {
            WriteSharedFlags(form, days, values);
            if (!rows.addRow(values)) {
                *error = rows.lastError();
                return false;
            }
            if (m_rowWritten)
                m_rowWritten(++written);
            return true;
        };
        for (int row = 0; row < 6; ++row) {
            const TaskRowState &r = form.rows[row];
            if (!r.ticked)
                continue;
            const QString what = QStringLiteral("第%1项任务").arg(row + 1);
            // Only task 1 keeps its own date; every other row stores today's date.
            QDate date = today;
            if (row == 0) {
                date = parseDateText(form.dateText);
                if (!date.isValid()) {
                    *error = {
                        DbErrorKind::WrongType,
                        QStringLiteral("第1项任务的日期“%1”无效，无法存储。").arg(form.dateText)};
                    return false;
                }
            }
            QTime time;
            // Row 5 stores its idle minutes as a time with zero hours, which the carry turns into
            // hours: 90 becomes 01:30:00. Its seconds are not stored.
            const bool timeOk = row == 5 ? timeOf(QStringLiteral("0"), r.minute,
                                                  QStringLiteral("0"), what, &time, error)
                                         : timeOf(r.hour, r.minute, r.second, what, &time, error);
            if (!timeOk)
                return false;
            const QString action = r.action.trimmed();
            TableRowSet::FieldValues values{
                {kKey, kRowKeys[row]}, {kDate, date}, {kTime, time}, {kAction, action}};
            // A path is written only for its own action and only when it is not blank. Otherwise
            // the column is left out of the row.
            if (action == kOpenFileAction && !r.openPath.trimmed().isEmpty())
                values.emplace_back(kOpenFile, r.openPath);
            if (action == kCloseProgramAction && !r.closePath.trimmed().isEmpty())
                values.emplace_back(kCloseProgram, r.closePath);
            if (!append(values))
                return false;
        }
        if (form.reminderTicked) {
            QTime time;
            if (!timeOf(QStringLiteral("0"), form.advanceMinutes, QStringLiteral("0"),
                        QStringLiteral("第7项提醒"), &time, error))
                return false;
            // Clamped so at() stays inside the three mode names.
            const int mode = qBound(0, form.reminderMode, 2);
            TableRowSet::FieldValues values{{kKey, kReminderKey},
                                            {kDate, today},
                                            {kTime, time},
                                            {kAction, reminderModeNames().at(mode)}};
            if (!form.clipPath.isEmpty()) {
                values.emplace_back(kOpenFile, form.clipPath);
                values.emplace_back(kCloseProgram, form.clipPath);
            }
            if (!append(values))
                return false;
        }
        return true;
    });
}

DbError TaskStore::writeStore(const RowWriter &writeRows) {
    const QString pending = pendingPath();
    // A pending file left by a store that was cut off is of no use any more.
    if (QFileInfo(pending).isFile())
        QFile::remove(pending);
    // The user knows the store by its own name, not by the name it is written under.
    auto named = [&](DbError why) {
        why.text.replace(QDir::toNativeSeparators(pending), QDir::toNativeSeparators(m_storePath));
        return why;
    };
    DbError error;
    // The new database is built under the pending name; the store keeps its name until the rename.
    auto db = TableDatabase::create(pending, &error);
    if (!db)
        return named(error);
    auto fail = [&](const DbError &why) {
        // Closes and deletes the partial file before the error is returned, so the store on disk
        // is untouched.
        db->close();
        QFile::remove(pending);
        return named(why);
    };
    if (!db->execute(kCreateTable))
        return fail(db->lastError());
    auto rows = db->openTable(kTable);
    if (!rows)
        return fail(db->lastError());
    if (!writeRows(*rows, &error))
        return fail(error);
    // The table and database are released before the rename, so the file that takes the store's
    // name is complete and closed.
    rows.reset();
    db->close();
    db.reset();
    // std::rename replaces an existing store in one step, whereas QFile::rename refuses an
    // existing target.
    if (std::rename(QFile::encodeName(pending).constData(),
                    QFile::encodeName(m_storePath).constData()) != 0) {
        // errno is read before QFile::remove can change it.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(pending);
        return {DbErrorKind::Io, QStringLiteral("无法用新的设置替换“%1”：%2")
                                     .arg(QDir::toNativeSeparators(m_storePath), reason)};
    }
    syncFolder(QFileInfo(m_storePath).absolutePath());
    return {};
}

QString TaskStore::keepAside(const QDateTime &now, QString *error) {
    // The name is the store path plus ".bad-" and the time to the second.
    const QString base =
        m_storePath + QStringLiteral(".bad-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = base;
    // Adds "-2", "-3" and so on until the name is free, so two failures in the same second keep
    // both files.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = base + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(m_storePath, aside)) {
        *error = QStringLiteral("无法把“%1”改名保留，新的任务数据库没有建立。")
                     .arg(QDir::toNativeSeparators(m_storePath));
        // An empty return is how callers recognise a failed move.
        return QString();
    }
    return aside;
}
