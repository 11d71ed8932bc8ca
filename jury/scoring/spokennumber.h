#pragma once

#include <QString>
#include <QStringList>

class ClipPlayer;
class MessageBoxes;
struct ScoreSheet;

// The spoken score report: each result is announced by clips played one after another, an
// introducing word, the number in digit, unit, point and minus clips, then 分.

// The clip of one character of a number text: digits, "." (点), "-" (负) and "分"; any other
// character has none (empty text).
QString ClipForCharacter(QChar c);
// The unit clip of a power of ten: 1 十, 2 百, 3 千, 4 万; others have none (empty text).
QString UnitClip(int power);

// The clips that read a number (without the closing 分): a leading 负 for a negative value, the
// integer part in Chinese counting words, then 点 and every fraction digit.
QStringList NumberClips(double value);

// The clips of the whole announcement of a sheet's six result boxes, in the order highest,
// lowest, average, prior, additional, final. Boxes reading "否" are left out, and so are boxes
// left blank, which have no number to speak. Nothing when the final-score box is empty.
QStringList AnnouncementClips(const ScoreSheet &sheet);

namespace SpokenReportTexts {
QString errorTitle();     // 语音报分错误
QString emptyDatabase();  // no item at the last refill of the lists
QString noFinalScore();   // no statistics run yet for the item
}  // namespace SpokenReportTexts

// The right button on 打印报分: the two warnings, then the announcement of the sheet's results,
// each clip (appDir + file name) played to its end before the next starts. itemCount is the item
// count of the lists' last refill.
void AnnounceResult(const ScoreSheet &sheet, int itemCount, const QString &appDir,
                    ClipPlayer &player, MessageBoxes &boxes);
