// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include <QApplication>
#include <clocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Set after QApplication is built, so C-library numbers use a point as decimal separator.
    std::setlocale(LC_NUMERIC, "C");
    return TestRegistry::RunAll(argc, argv);
}
