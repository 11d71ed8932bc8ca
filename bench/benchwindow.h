#pragma once

#include <QString>
#include <memory>

#include "jury/scoring/counting.h"
#include "shared/desktop/messageboxes.h"

// Message boxes of a benchmark run: counted and printed, since a run must bring up none.
// Questions are answered with `answer`, without a word.
class CountingBoxes : public MessageBoxes {
public:
    explicit CountingBoxes(bool answer = true) : m_answer(answer) {}
    int shown = 0;
    void show(Icon icon, const QString &title, const QString &text) override;
    bool ask(Icon icon, const QString &title, const QString &text, bool defaultYes) override;

private:
    bool m_answer;
};

// The scoring window with the review database at `path` open and its lists filled, as after a
// setup; `folder` stands for the program's folder. Null, with the reason printed, when the
// database cannot be opened.
std::unique_ptr<Counting> scoringWindowOn(const QString &path, const QString &fileName,
                                          MessageBoxes &boxes, const QString &folder);
