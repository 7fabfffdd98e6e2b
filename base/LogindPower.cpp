// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogindPower.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

void LogindPower::PowerOff()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
    // The argument is logind's interactive flag; false asks for no authorisation prompt.
    call << false; // not interactive
    // asyncCall returns at once and the pending reply is dropped, so a refused or failed power-off
    // goes unreported.
    QDBusConnection::systemBus().asyncCall(call);
}
