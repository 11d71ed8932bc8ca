#include "spokennumber.h"

#include <cmath>

#include "numberrules.h"
#include "scoresheet.h"
#include "shared/audio/clipplayer.h"
#include "shared/desktop/messageboxes.h"

namespace {

const QString kScope = QStringLiteral("scope.wav");

// Digits of a non-negative value as the result box writes it, spelled out in full positions
// where the result text would use an exponent.
QString plainDigits(float magnitude) {
    QString text = NumberRules::resultText(magnitude);
    if (!text.contains(QLatin1Char('E')))
        return text;
    text = QString::number(double(magnitude), 'f', magnitude >= 1.0f ? 0 : 12);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

// Up to four digits without leading zeros, read with units: zeros between non-zero digits give
// one 零, trailing zeros nothing. A 十 that leads the whole number is said without 一 (十五).
void readGroup(const QString &digits, bool leadsNumber, QStringList &clips) {
    bool pendingZero = false;
    bool spoken = false;
    const int length = digits.size();
    for (int i = 0; i < length; ++i) {
        const QChar d = digits.at(i);
        const int power = length - 1 - i;
        if (d == QLatin1Char('0')) {
            pendingZero = spoken;
            continue;
        }
        if (pendingZero) {
            clips << ClipForCharacter(QLatin1Char('0'));
            pendingZero = false;
        }
        if (!(leadsNumber && i == 0 && power == 1 && d == QLatin1Char('1')))
            clips << ClipForCharacter(d);
        if (power > 0)
            clips << UnitClip(power);
        spoken = true;
    }
}

QString withoutLeadingZeros(const QString &digits) {
    int i = 0;
    while (i < digits.size() - 1 && digits.at(i) == QLatin1Char('0'))
        ++i;
    return digits.mid(i);
}

void readIntegerPart(const QString &digits, QStringList &clips) {
    const int length = digits.size();
    if (length == 1) {
        clips << ClipForCharacter(digits.at(0));  // 0 gives 零
    } else if (length <= 4) {
        readGroup(digits, true, clips);
    } else if (length <= 8) {
        readGroup(digits.left(length - 4), true, clips);
        clips << UnitClip(4);
        const QString low = digits.right(4);
        if (low != QLatin1String("0000")) {
            if (low.at(0) == QLatin1Char('0'))
                clips << ClipForCharacter(QLatin1Char('0'));
            readGroup(withoutLeadingZeros(low), false, clips);
        }
    } else {
        // No clip for 亿: such numbers are read digit by digit.
        for (const QChar d : digits)
            clips << ClipForCharacter(d);
    }
}

}  // namespace

QString ClipForCharacter(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return QString(c) + QStringLiteral(".wav");
    if (u == u'.')
        return QStringLiteral("point.wav");
    if (u == u'-')
        return QStringLiteral("minus.wav");
    if (u == u'分')
        return kScope;
    return QString();
}

QString UnitClip(int power) {
    switch (power) {
        case 1:
            return QStringLiteral("10.wav");
        case 2:
            return QStringLiteral("100.wav");
        case 3:
            return QStringLiteral("1000.wav");
        case 4:
            return QStringLiteral("10000.wav");
        default:
            return QString();
    }
}

QStringList NumberClips(double value) {
    QStringList clips;
    if (value < 0) {
        clips << ClipForCharacter(QLatin1Char('-'));
        value = -value;
    }
    const QString text = plainDigits(float(value));
    const int point = text.indexOf(QLatin1Char('.'));
    const QString integerPart = point < 0 ? text : text.left(point);
    // Below 1 the integer part is the single digit 0 (零点五).
    readIntegerPart(integerPart.isEmpty() ? QStringLiteral("0") : integerPart, clips);
    if (point >= 0) {
        clips << ClipForCharacter(QLatin1Char('.'));
        for (const QChar d : text.mid(point + 1))
            clips << ClipForCharacter(d);
    }
    return clips;
}

QStringList AnnouncementClips(const ScoreSheet &sheet) {
    QStringList clips;
    if (NumberRules::isBlank(sheet.finalScore))
        return clips;
    const struct {
        const QString &text;
        const char *intro;
    } boxes[] = {
        {sheet.highest, "max.wav"}, {sheet.lowest, "min.wav"},     {sheet.average, "avg.wav"},
        {sheet.prior, "fri.wav"},   {sheet.additional, "add.wav"}, {sheet.finalScore, "sum.wav"},
    };
    for (const auto &box : boxes) {
        // "否": the extremes were not dropped. A blank box has no number to speak.
        if (box.text.trimmed() == QStringLiteral("否") || NumberRules::isBlank(box.text))
            continue;
        clips << QLatin1String(box.intro);
        clips << NumberClips(NumberRules::textValue(box.text));
        clips << kScope;
    }
    return clips;
}

namespace SpokenReportTexts {

QString errorTitle() {
    return QStringLiteral("语音报分错误");
}

QString emptyDatabase() {
    return QStringLiteral("　　没有任何项目可以打印。") + QStringLiteral("\n\n") +
           QStringLiteral("　　请点击“插入项目”键，并在“评审项目”及“发布者”　") +
           QStringLiteral("\n\n") +
           QStringLiteral("列表中输入或修改评审项目及发布者，接着在“评分情况”区　") +
           QStringLiteral("\n\n") +
           QStringLiteral("域输入相应评委的评分，并进行数据统计后，再点击此键打印。");
}

QString noFinalScore() {
    return QStringLiteral("　　请在“评分情况”区输入评分，并点击“数据统计”键　") +
           QStringLiteral("\n\n") + QStringLiteral("统计结果后，再点击此键进行语音报分。");
}

}  // namespace SpokenReportTexts

void AnnounceResult(const ScoreSheet &sheet, int itemCount, const QString &appDir,
                    ClipPlayer &player, MessageBoxes &boxes) {
    if (itemCount == 0) {
        boxes.show(MessageBoxes::Icon::Exclamation, SpokenReportTexts::errorTitle(),
                   SpokenReportTexts::emptyDatabase());
    }
    if (NumberRules::isBlank(sheet.finalScore)) {
        boxes.show(MessageBoxes::Icon::Exclamation, SpokenReportTexts::errorTitle(),
                   SpokenReportTexts::noFinalScore());
        return;
    }
    // Each clip plays to its end; one that cannot play shows its error and the report goes on.
    for (const QString &clip : AnnouncementClips(sheet))
        player.PlayWave(appDir + clip);
}
