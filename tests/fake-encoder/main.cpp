// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the external encoder in tests.
//
// It appends its arguments to "<own path>.args" (one run per line, arguments separated by the
// unit separator 0x1f) and then follows the script "<own path>.script", one command a line:
//   print TEXT      write TEXT to standard output at once (\n, \r, \t, \\ and \0 are escapes)
//   err TEXT        the same on standard error
//   sleep MS        wait MS milliseconds
//   ignore-term     ignore SIGTERM from here on
//   count-term      from here on, append a line "TERM" to "<own path>.signals" for each SIGTERM
//                   and go on
//   close-output    close standard output and standard error, and go on
//   hang            wait until killed
//   wait-for PATH   wait until the file PATH exists
//   exit CODE       exit with CODE
//   touch           create the file named by the last argument (like a written clip)
//   signal SIG      die of signal number SIG
//   spawn           start a child that appends its id to "<own path>.pids" and sleeps for a
//                   minute, holding standard output open (a child left behind)
// Without a script it exits 0 at once.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string SelfPath()
{
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), size_t(n)) : std::string();
}

std::string g_signalRecord;

void CountTerm(int)
{
    const int fd = open(g_signalRecord.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t n = write(fd, "TERM\n", 5);
        close(fd);
    }
}

std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char c = text[++i];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c == '0' ? '\0' : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

void WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            return;
        }
        done += size_t(n);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Invoked by its link name (wmaspi.dll) in a test's program folder.
    const std::string self = argc > 0 && argv[0][0] == '/' ? argv[0] : SelfPath();
    {
        std::ofstream args(self + ".args", std::ios::app);
        for (int i = 1; i < argc; ++i) {
            args << (i > 1 ? "\x1f" : "") << argv[i];
        }
        args << '\n';
    }
    std::ifstream script(self + ".script");
    std::string line;
    while (std::getline(script, line)) {
        const size_t blank = line.find(' ');
        const std::string command = line.substr(0, blank);
        const std::string rest =
            blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (command == "print") {
            WriteAll(1, Unescape(rest));
        } else if (command == "err") {
            WriteAll(2, Unescape(rest));
        } else if (command == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(rest.c_str())));
        } else if (command == "count-term") {
            g_signalRecord = self + ".signals";
            struct sigaction count
            {};
            count.sa_handler = CountTerm;
            sigemptyset(&count.sa_mask);
            count.sa_flags = SA_RESTART;
            sigaction(SIGTERM, &count, nullptr);
        } else if (command == "ignore-term") {
            std::signal(SIGTERM, SIG_IGN);
        } else if (command == "close-output") {
            close(1);
            close(2);
        } else if (command == "hang") {
            for (;;) {
                pause();
            }
        } else if (command == "wait-for") {
            while (access(rest.c_str(), F_OK) != 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        } else if (command == "exit") {
            return std::atoi(rest.c_str());
        } else if (command == "touch" && argc > 1) {
            std::ofstream(argv[argc - 1]) << "clip";
        } else if (command == "signal") {
            const int sig = std::atoi(rest.c_str());
            std::signal(sig, SIG_DFL);
            raise(sig);
        } else if (command == "spawn") {
            const pid_t child = fork();
            if (child == 0) {
                std::this_thread::sleep_for(std::chrono::seconds(60));
                _exit(0);
            }
            std::ofstream(self + ".pids", std::ios::app) << child << '\n';
        }
    }
    return 0;
}
