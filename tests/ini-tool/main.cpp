// SPDX-License-Identifier: GPL-3.0-or-later
// One read or write of an INI file, as an ordinary user when started by root, so that the
// permissions of files and folders apply to it as they do to a person using the program.
// Usage: ini-tool read <path> <section> <key>
//        ini-tool write <path> <section> <key> <value>
// A read prints the value, or "<absent>". A write prints "ok" and exits 0, or prints the
// error and exits 1. Exits 2 on bad usage, 3 when the user cannot be changed.
#include "profiles/IniFile.h"

#include <QString>
#include <cstdio>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        const uid_t uid = nobody ? nobody->pw_uid : 65534;
        const gid_t gid = nobody ? nobody->pw_gid : 65534;
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
            std::fprintf(stderr, "cannot leave root\n");
            return 3;
        }
    }
    const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (command == QStringLiteral("read") && argc == 5) {
        const std::optional<QString> value =
            IniFile(QString::fromLocal8Bit(argv[2]))
                .Value(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
        std::printf("%s", value ? value->toUtf8().constData() : "<absent>");
        return 0;
    }
    if (command == QStringLiteral("write") && argc == 6) {
        const IniFile ini(QString::fromLocal8Bit(argv[2]));
        if (!ini.WriteString(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                             QString::fromLocal8Bit(argv[5]))) {
            std::printf("%s", ini.WriteError().toUtf8().constData());
            return 1;
        }
        std::printf("ok");
        return 0;
    }
    std::fprintf(stderr, "usage: ini-tool read|write <path> <section> <key> [value]\n");
    return 2;
}
