// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"
#include "app/Skin.h"

#include <QApplication>
#include <clocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    // The windows are tested with the program's own look.
    Skin::Apply(app);
    return TestRegistry::RunAll(argc, argv);
}
