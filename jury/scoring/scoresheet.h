#pragma once

#include <QString>

#include <array>

// The highlight of a judge box: none (white), highest (red) or lowest (yellow).
enum class JudgeMark { None, Highest, Lowest };

// The sheet of the item on display, held as the texts of the scoring window's boxes. The window
// binds its controls to these members; the statistics and the loading of a stored item work on
// them alone.
struct ScoreSheet {
    static constexpr int JudgeCount = 20;

    std::array<QString, JudgeCount> judges;  // judge 1 … 20; blank = abstention
    std::array<JudgeMark, JudgeCount> marks{};

    QString prior;                                // 初审分
    QString additional;                           // 附加分, may be negative
    QString priorWeight = QStringLiteral("0.4");  // 初审权值
    QString finalWeight = QStringLiteral("0.6");  // 终审权值

    QString highest;  // result text or "否"
    QString lowest;   // result text or "否"
    QString average;
    QString finalScore;
    bool highestBold = false;
    bool lowestBold = false;

    // The item-name and publisher texts of the two lists as they are shown.
    QString itemName;
    QString publisher;

    // Empties the six result boxes and the judge boxes and clears the marks; the weights stay.
    void clearScores();
};
