/*
 * Provides the fixed names the task form offers and the store keeps, builds a row's status line
 * from its action and paths, and converts task 1's date text. Dates are read and written with one
 * locale and a four-digit-year format, so a text made by shortDateText reads back through
 * parseDateText.
 */
#include "taskform.h"

#include <QLocale>

QStringList taskActionNames() {
    return {QStringLiteral("关闭电脑"), QStringLiteral("重启电脑"), QStringLiteral("锁定电脑"),
            QStringLiteral("切换用户"), QStringLiteral("定时提醒"), QStringLiteral("打开文件"),
            QStringLiteral("关闭程序"), QStringLiteral("断开网络"), QStringLiteral("实时报时")};
}

// Each name's position is the form's mode number (0 voice, 1 blinking, 2 both), and the store
// converts between name and number by that position.
QStringList reminderModeNames() {
    return {QStringLiteral("语音报时提醒"), QStringLiteral("窗体时隐时现"),
            QStringLiteral("两者同时提醒")};
}

QString statusLineFor(const QString &action, const QString &openPath, const QString &closePath) {
    QString line =
        QStringLiteral("开始计时后，将显示“") + action + QStringLiteral("”的倒计时时间。");
    // Only the two path actions get a suffix. An empty path asks the user to browse for one.
    if (action == kOpenFileAction)
        line += openPath.isEmpty() ? QStringLiteral("请点击“浏览”键指定要打开的文件。")
                                   : QStringLiteral("【") + openPath + QStringLiteral("】");
    else if (action == kCloseProgramAction)
        line += closePath.isEmpty() ? QStringLiteral("请点击“浏览”键指定要关闭的程序。")
                                    : QStringLiteral("【") + closePath + QStringLiteral("】");
    return line;
}

QString unknownActionNote(const QString &storedAction) {
    return QStringLiteral("存储的操作“") + storedAction +
           QStringLiteral("”不是可选的操作，此项未钩选；请选择操作后再钩选。");
}

QLocale dateLocale() {
    const QLocale system = QLocale::system();
    return system.language() == QLocale::Chinese ? system
                                                 : QLocale(QLocale::Chinese, QLocale::China);
}

namespace {

QString fourDigitYearFormat() {
    QString format = dateLocale().dateFormat(QLocale::ShortFormat);
    // A format with only "yy" is widened, so "yy/M/d" becomes "yyyy/M/d". A format that already
    // holds "yyyy" is left alone, because replacing "yy" in it would double the year.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

}  // namespace

QString shortDateText(const QDate &date) {
    return dateLocale().toString(date, fourDigitYearFormat());
}

QDate parseDateText(const QString &text) {
    const QString trimmed = text.trimmed();
    // Tried in turn: the locale format, then ISO yyyy-MM-dd, then yyyy/M/d. The first valid result
    // wins, and an invalid date comes back when none matches.
    QDate date = dateLocale().toDate(trimmed, fourDigitYearFormat());
    if (!date.isValid())
        date = QDate::fromString(trimmed, Qt::ISODate);
    if (!date.isValid())
        date = QDate::fromString(trimmed, QStringLiteral("yyyy/M/d"));
    return date;
}
