#pragma once

#include <memory>

#include <QString>

class FrmCurfew;

// The parts Curfew runs on, chosen once for the real program.
class CurfewProgram {
public:
    CurfewProgram();
    ~CurfewProgram();
    CurfewProgram(const CurfewProgram &) = delete;
    CurfewProgram &operator=(const CurfewProgram &) = delete;

    FrmCurfew &window();

    // Where the task store lives: beside the program when its folder can be written, else in
    // the user's data folder ($XDG_DATA_HOME/guiheng/).
    static QString storePathFor(const QString &appDir);

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
