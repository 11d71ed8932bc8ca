// A Curfew-side writer for the crash test: "存储设置" of two known task settings by turns, into
// the task store of the given folder, until it is killed. Before each store it prints
// "begin <settings>", after the store is in place "done <settings>", each line flushed at once.
#include <QDir>
#include <cstdio>

#include "curfew/scheduler/taskstore.h"
#include "taskstorekillforms.h"

int main(int argc, char *argv[]) {
    if (argc < 3)
        return 2;
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    TaskStore store(folder.filePath(QStringLiteral("Curfew.mdb")),
                    folder.path() + QLatin1Char('/'));
    const TaskFormState forms[2] = {killSaveForm(0), killSaveForm(1)};
    int which = QByteArray(argv[2]).toInt() % 2;
    std::printf("ready\n");
    std::fflush(stdout);
    for (;; which = 1 - which) {
        std::printf("begin %d\n", which);
        std::fflush(stdout);
        const DbError error = store.SaveTaskStore(forms[which], kKillSaveDay);
        if (error.isError()) {
            std::fprintf(stderr, "%s\n", qPrintable(error.text));
            return 1;
        }
        std::printf("done %d\n", which);
        std::fflush(stdout);
    }
}
