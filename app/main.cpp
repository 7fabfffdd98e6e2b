// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainForm.h"
#include "app/Program.h"
#include "app/Skin.h"
#include "base/AppPaths.h"
#include "base/LogindPower.h"
#include "base/QtPlatform.h"

#include <QApplication>
#include <QEventLoop>
#include <clocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // libmpv needs the C library's numbers in the "C" form; the application object has just
    // set them from the environment. Typed times use QLocale, not the C library.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("brindle"));
    QApplication::setDesktopFileName(QStringLiteral("brindle"));
    Skin::Apply(app);

    QtUserDialogs dialogs;
    DesktopShell shell;
    LogindPower power;
    QStringList args = QApplication::arguments();
    args.removeFirst();
    Program program(AppPaths::FromApplication(), args, &dialogs, &shell, &power);
    program.Main()->show();
    const int status = app.exec();
    // A job stopped by closing the window: its encoder is still closing the clip it was
    // writing. The windows are gone; the program leaves once the clip is whole.
    SplitJob& job = program.Main()->Job();
    if (job.EncodersAlive() > 0) {
        QEventLoop wait;
        QObject::connect(&job, &SplitJob::encodersGone, &wait, &QEventLoop::quit);
        wait.exec();
    }
    return status;
}
