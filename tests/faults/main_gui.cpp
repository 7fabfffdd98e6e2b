// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include <QApplication>
#include <clocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // libmpv, behind the preview, starts only with the C library's numbers.
    std::setlocale(LC_NUMERIC, "C");
    return TestRegistry::RunAll(argc, argv);
}
