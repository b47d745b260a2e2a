// fake_encoder: a stand-in for the encoder program in tests. It does what a small script says, so
// a test can make "the encoder" print chosen bytes on either stream, take its time, hang, leave an
// output file, record how it was started, and end with a chosen status.
//
// Where the script is found:
//   1. the argument that follows the first "-i", plus ".fake"
//      (`fake_encoder -i /tmp/x/clip.avi` runs /tmp/x/clip.avi.fake);
//   2. otherwise (no "-i", or no such file) "fake.script" in the folder of the path the program
//      was started by (argv[0]), then in the folder of the program file itself (/proc/self/exe
//      with its link followed).
// Without any script it writes "fake_encoder: no script" to standard error and exits with 2.
//
// Started as `fake_encoder -describe-stdin` it serves descriptions as the encoder does: it reads
// paths from standard input, each ended by a NUL byte, runs the script of each path (found as
// above, as if started with "-i PATH") with "err" writing to standard output, where the answer
// goes, then writes a NUL byte; it ends at the end of its input. A path without any script gets
// the answer "fake_encoder: no script". "exit" in a script ends the whole program.
//
// Script: one command per line, run in order. Empty lines and lines starting with "#" are
// skipped; a CR before the line's LF is dropped. The word and its argument are separated by one
// blank; TEXT is everything after that blank.
//   err TEXT      write TEXT to standard error in one write(); C escapes are decoded:
//                 \r \n \t \0 \\ and \xNN (two hex digits); any other "\c" stays as it is
//   out TEXT      the same to standard output
//   errbytes N    write N bytes "x" to standard error (in writes of up to 64 KiB)
//   outbytes N    the same to standard output
//   sleep MS      sleep MS milliseconds
//   output N      create or replace the output file (the last argument) with N bytes "x"
//   part N        append N bytes "x" to the temporary output the encoder would write: beside the
//                 output, ".<name>.<tag>.part" with the tag that follows "-part-tag" (created
//                 when missing; nothing is written without that argument)
//   place         rename that temporary output to the output path, as the encoder puts a
//                 complete output in place
//   args FILE     append the arguments (argv[1] onwards), one per line, to FILE, then a line "--"
//   env FILE      append the environment, one "NAME=value" per line, to FILE, then "--"
//   stdin FILE    read standard input to its end, then append "<n> bytes" to FILE (or
//                 "error <errno>" when reading fails), then "--"
//   fds FILE      append one line "<fd> <target>" per open descriptor (from /proc/self/fd, in
//                 ascending order, the listing's own descriptor left out), then "--"
//   hang          block until killed
//   onterm FILE   from now on SIGTERM appends "term" and a line feed to FILE, removes the
//                 temporary output (as the encoder removes its unfinished output) and ends the
//                 program with status 143
//   exit N        exit with status N
// At the end of the script the program exits with status 0. An unknown command writes
// "fake_encoder: unknown command <word>" to standard error and exits with 99.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

// What SIGTERM does after "onterm": the file to note it in and the temporary output to remove,
// made before the handler is set so that it only calls async-signal-safe functions.
char g_termNote[4096];
char g_termPart[4096];

void onTerm(int) {
    const int fd = ::open(g_termNote, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, "term\n", 5);
        ::close(fd);
    }
    if (g_termPart[0] != '\0') ::unlink(g_termPart);
    ::_exit(143);
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

void writeText(int fd, const std::string& text) {
    writeAll(fd, text.data(), text.size());
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decodeEscapes(const std::string& text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            result += text[i];
            continue;
        }
        const char c = text[i + 1];
        switch (c) {
            case 'r':
                result += '\r';
                ++i;
                break;
            case 'n':
                result += '\n';
                ++i;
                break;
            case 't':
                result += '\t';
                ++i;
                break;
            case '0':
                result += '\0';
                ++i;
                break;
            case '\\':
                result += '\\';
                ++i;
                break;
            case 'x': {
                const int high = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
                const int low = i + 3 < text.size() ? hexValue(text[i + 3]) : -1;
                if (high >= 0 && low >= 0) {
                    result += static_cast<char>(high * 16 + low);
                    i += 3;
                } else {
                    result += '\\';
                }
                break;
            }
            default:
                result += '\\';
                break;
        }
    }
    return result;
}

long long number(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

void writeBytes(int fd, long long count) {
    const std::string chunk(64 * 1024, 'x');
    while (count > 0) {
        const size_t size = static_cast<size_t>(std::min<long long>(count, chunk.size()));
        writeAll(fd, chunk.data(), size);
        count -= static_cast<long long>(size);
    }
}

void appendRecord(const std::string& file, const std::vector<std::string>& lines) {
    std::ofstream out(file, std::ios::app | std::ios::binary);
    for (const std::string& line : lines) out << line << '\n';
    out << "--\n";
}

std::vector<std::string> openDescriptors() {
    std::vector<std::pair<int, std::string>> found;
    DIR* listing = ::opendir("/proc/self/fd");
    if (listing == nullptr) return {"error " + std::to_string(errno)};
    const int own = ::dirfd(listing);
    while (dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd == own) continue;
        char target[PATH_MAX + 1];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t length = ::readlink(link.c_str(), target, PATH_MAX);
        found.emplace_back(fd, length > 0 ? std::string(target, static_cast<size_t>(length)) : "?");
    }
    ::closedir(listing);
    std::sort(found.begin(), found.end());
    std::vector<std::string> lines;
    lines.reserve(found.size());
    for (const auto& [fd, target] : found) lines.push_back(std::to_string(fd) + " " + target);
    return lines;
}

std::string readStandardInput() {
    char buffer[4096];
    long long total = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got == 0) return std::to_string(total) + " bytes";
        if (got < 0) {
            if (errno == EINTR) continue;
            return "error " + std::to_string(errno);
        }
        total += got;
    }
}

std::string findScript(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-i") == 0) {
            std::string candidate = std::string(argv[i + 1]) + ".fake";
            if (fileExists(candidate)) return candidate;
            break;
        }
    }
    if (argc > 0 && std::strchr(argv[0], '/') != nullptr) {
        std::string candidate = folderOf(argv[0]) + "/fake.script";
        if (fileExists(candidate)) return candidate;
    }
    char self[PATH_MAX + 1];
    const ssize_t length = ::readlink("/proc/self/exe", self, PATH_MAX);
    if (length > 0) {
        std::string candidate =
            folderOf(std::string(self, static_cast<size_t>(length))) + "/fake.script";
        if (fileExists(candidate)) return candidate;
    }
    return {};
}

std::vector<std::string> readScript(const std::string& scriptPath) {
    // The whole script is read and closed first, so the commands see no descriptor of ours.
    std::vector<std::string> lines;
    std::ifstream in(scriptPath, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The temporary output the encoder would write for these arguments: ".<name>.<tag>.part" beside
// the output, with the tag after "-part-tag"; empty without one.
std::string partPath(int argc, char** argv) {
    std::string tag;
    for (int i = 1; i + 1 < argc - 1; ++i)
        if (std::strcmp(argv[i], "-part-tag") == 0) tag = argv[i + 1];
    if (argc < 2 || tag.empty()) return {};
    const std::string output = argv[argc - 1];
    const auto slash = output.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : output.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    return folder + "." + name + "." + tag + ".part";
}

// Runs `lines`; `errFd` takes what "err" writes. Returns the status the program ends with when
// the script says so (exit, an unknown command), -1 when the script ran to its end.
int runScript(const std::vector<std::string>& lines, int argc, char** argv, int errFd) {
    for (const std::string& line : lines) {
        if (line.empty() || line[0] == '#') continue;
        const auto blank = line.find(' ');
        const std::string word = line.substr(0, blank);
        const std::string rest =
            blank == std::string::npos ? std::string() : line.substr(blank + 1);

        if (word == "err" || word == "out") {
            const std::string text = decodeEscapes(rest);
            const int fd = word == "err" ? errFd : STDOUT_FILENO;
            if (!text.empty()) writeAll(fd, text.data(), text.size());
        } else if (word == "errbytes" || word == "outbytes") {
            writeBytes(word == "errbytes" ? errFd : STDOUT_FILENO, number(rest));
        } else if (word == "sleep") {
            const long long ms = number(rest);
            timespec pause{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
            while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
            }
        } else if (word == "output") {
            if (argc < 2) continue;
            const int fd = ::open(argv[argc - 1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) {
                const std::string bytes(static_cast<size_t>(std::max(0LL, number(rest))), 'x');
                writeAll(fd, bytes.data(), bytes.size());
                ::close(fd);
            }
        } else if (word == "part" || word == "place") {
            const std::string part = partPath(argc, argv);
            if (part.empty()) continue;
            if (word == "place") {
                ::rename(part.c_str(), argv[argc - 1]);
                continue;
            }
            const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (fd >= 0) {
                const std::string bytes(static_cast<size_t>(std::max(0LL, number(rest))), 'x');
                writeAll(fd, bytes.data(), bytes.size());
                ::close(fd);
            }
        } else if (word == "args") {
            appendRecord(rest, std::vector<std::string>(argv + 1, argv + argc));
        } else if (word == "env") {
            std::vector<std::string> entries;
            for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
                entries.emplace_back(*entry);
            appendRecord(rest, entries);
        } else if (word == "stdin") {
            appendRecord(rest, {readStandardInput()});
        } else if (word == "fds") {
            appendRecord(rest, openDescriptors());
        } else if (word == "onterm") {
            const std::string part = partPath(argc, argv);
            if (rest.size() >= sizeof g_termNote || part.size() >= sizeof g_termPart) continue;
            std::memcpy(g_termNote, rest.c_str(), rest.size() + 1);
            std::memcpy(g_termPart, part.c_str(), part.size() + 1);
            struct sigaction action {};
            action.sa_handler = onTerm;
            sigemptyset(&action.sa_mask);
            ::sigaction(SIGTERM, &action, nullptr);
        } else if (word == "hang") {
            for (;;) ::pause();
        } else if (word == "exit") {
            return static_cast<int>(number(rest));
        } else {
            writeText(STDERR_FILENO, "fake_encoder: unknown command " + word + "\n");
            return 99;
        }
    }
    return -1;
}

// The describing service: one script per path read from standard input.
int serve(char** argv) {
    std::string path;
    char c = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return 0;
        if (c != '\0') {
            path += c;
            continue;
        }
        std::string arg0 = argv[0];
        std::string minusI = "-i";
        char* args[] = {arg0.data(), minusI.data(), path.data(), nullptr};
        const std::string scriptPath = findScript(3, args);
        if (scriptPath.empty()) {
            writeText(STDOUT_FILENO, "fake_encoder: no script\n");
        } else if (const int status = runScript(readScript(scriptPath), 3, args, STDOUT_FILENO);
                   status >= 0) {
            return status;
        }
        writeAll(STDOUT_FILENO, "", 1);
        path.clear();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "-describe-stdin") == 0) return serve(argv);
    const std::string scriptPath = findScript(argc, argv);
    if (scriptPath.empty()) {
        writeText(STDERR_FILENO, "fake_encoder: no script\n");
        return 2;
    }
    const int status = runScript(readScript(scriptPath), argc, argv, STDERR_FILENO);
    return status < 0 ? 0 : status;
}
