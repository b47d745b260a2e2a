/*
 * Walks a folder with the system's directory calls and gathers the paths its rules take, with a
 * worded reason for those it cannot use. A folder is read whole into entries and closed, then its
 * entries are judged one by one and its subfolders walked by recursion. For a source list, links
 * wait in a queue until the real tree is done, and two sets of identities, shared by recursion and
 * queue, keep a file or folder from being taken twice. Raw bytes go to the system calls, decoded
 * text to the results. A single path is checked without a walk, with the same reason texts.
 */
#include "common/FolderWalk.h"

#include "common/NaturalOrder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <set>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenlix {

namespace {

using Identity = std::pair<dev_t, ino_t>;

// An inode number is unique only within its device, so both are needed to tell that two paths lead
// to one file.
Identity identityOf(const struct stat& info) {
    return {info.st_dev, info.st_ino};
}

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString folderUnreadableReason(int error) {
    return QStringLiteral("the folder cannot be read: %1").arg(errnoText(error));
}

QString fileUnreadableReason(int error) {
    return QStringLiteral("the file cannot be read: %1").arg(errnoText(error));
}

QString brokenLinkReason() {
    return QStringLiteral("it is a link to a file that does not exist");
}

QString notAFileReason() {
    return QStringLiteral("not a file");
}

// A name's bytes come back from its text only when they are valid UTF-8 (the file names' encoding
// for Qt on this system, whatever the locale): otherwise no path built from the text names the
// entry.
bool namesItself(const QByteArray& raw, const QString& text) {
    // A lone byte FF, for instance, decodes to the replacement character, which encodes back as
    // the three bytes EF BF BD, so the comparison fails. A name that really holds that character
    // passes.
    return QFile::encodeName(text) == raw;
}

QByteArray joined(const QByteArray& folder, const QByteArray& name) {
    // Only the root ends in a slash once a path is cleaned, so it alone must not get a second one.
    return folder == "/" ? folder + name : folder + '/' + name;
}

QString joined(const QString& folder, const QString& name) {
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

// One entry of a folder, read while the folder is open.
struct Entry {
    QByteArray raw;
    QString name;
    bool nameValid = true;
    bool isLink = false;
    bool reached = false;  // the entry (a link: its target) could be examined
    int reachError = 0;
    struct stat info {};  // the entry's, a link's target's
    int readError = 0;    // a regular file the rules take that could not be opened for reading

    bool isFolder() const { return reached && S_ISDIR(info.st_mode); }
};

// Holds the state of one walk. The sets, the queue and the result only grow, so each walk needs a
// walker of its own.
class Walker {
public:
    explicit Walker(const TWalkRules& rules) : rules_(rules) {}

    void run(const QString& folder) {
        QString path = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
        walk(QFile::encodeName(path), path, true, {}, true);
        // Following a link can queue further links, which go to the back: paths with one link are
        // finished before paths with two, so the first path to claim an identity has the fewest
        // links.
        while (!deferred_.empty()) {
            Deferred next = std::move(deferred_.front());
            deferred_.pop_front();
            if (next.folder) {
                // Looked up again, since the target may have been walked after this link was
                // queued.
                if (folders_.count(next.identity) == 0)
                    walk(next.raw, next.path, next.valid, next.ancestors, false);
            } else {
                takeSource(next.path, next.identity, next.readError);
            }
        }
    }

    TFolderWalk result;

private:
    // A link met in the real tree, followed once the tree is done.
    struct Deferred {
        QByteArray raw;
        QString path;
        bool valid = true;
        bool folder = false;
        Identity identity;
        int readError = 0;
        std::vector<Identity> ancestors;
    };

    bool takes(const QString& name) const { return !rules_.Takes || rules_.Takes(name); }

    void problem(const QString& path, const QString& reason) {
        result.Problems.append({path, reason});
    }

    // The identity is recorded before the read error is looked at, so an unreadable file with
    // three hard links in the tree gives one problem, not three.
    void takeSource(const QString& path, const Identity& identity, int readError) {
        if (!files_.insert(identity).second) return;  // met already under another name
        if (readError != 0) {
            problem(path, fileUnreadableReason(readError));
            return;
        }
        result.Paths.append(path);
    }

    // Takes over `fd`: closedir closes it along with the listing, and the failure branch closes it
    // directly. The listing is closed before the caller descends, so a deep tree does not hold one
    // descriptor per level.
    std::vector<Entry> readEntries(int fd) {
        std::vector<Entry> entries;
        DIR* listing = ::fdopendir(fd);
        if (listing == nullptr) {
            ::close(fd);
            return entries;
        }
        // The calls below name entries relative to this descriptor, so they reach the listed
        // folder even if its path is renamed meanwhile.
        const int dir = ::dirfd(listing);
        while (dirent* item = ::readdir(listing)) {
            if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
                continue;
            Entry e;
            e.raw = QByteArray(item->d_name);
            e.name = QFile::decodeName(e.raw);
            e.nameValid = namesItself(e.raw, e.name);
            struct stat own {};
            // Examines the entry itself, without following it; for a link, a second call fetches
            // the target's data. If either fails, `reached` stays false and `info` says nothing
            // about a target.
            if (::fstatat(dir, item->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) {
                e.reachError = errno;
            } else {
                e.isLink = S_ISLNK(own.st_mode);
                if (!e.isLink) {
                    e.info = own;
                    e.reached = true;
                } else if (::fstatat(dir, item->d_name, &e.info, 0) == 0) {
                    e.reached = true;
                } else {
                    e.reachError = errno;
                }
            }
            if (rules_.Sources && e.reached && S_ISREG(e.info.st_mode) && takes(e.name)) {
                // O_NONBLOCK keeps the open from waiting if the entry has been replaced by a FIFO
                // since it was examined.
                const int file =
                    ::openat(dir, item->d_name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
                if (file < 0)
                    e.readError = errno;
                else
                    ::close(file);
            }
            entries.push_back(std::move(e));
        }
        ::closedir(listing);
        if (rules_.Sources) {
            // Files first, then folders, each in natural order: the order the list shows them,
            // so that of two names of one file the first shown is the one kept.
            std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
                // A link to a folder sorts as a folder, a link to nothing as a file, since
                // `isFolder` needs a reached target.
                if (a.isFolder() != b.isFolder()) return !a.isFolder();
                return NaturalLess(a.name, b.name);
            });
        }
        return entries;
    }

    // `raw` opens the folder and `path` names it in the results; `valid` turns false once a name
    // on the way down is not UTF-8. `ancestors` is a copy for each call, so it holds the way down
    // to this folder and none of its siblings.
    void walk(const QByteArray& raw, const QString& path, bool valid,
              std::vector<Identity> ancestors, bool root) {
        const int fd = ::open(raw.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            // A folder that is not there gives nothing; one that is there but cannot be read is
            // said.
            const int error = errno;
            // A root that is a file fails with ENOTDIR because of O_DIRECTORY, and gives nothing
            // either. Below the root a vanished folder is reported, since its parent's listing
            // held it.
            if (!(root && (error == ENOENT || error == ENOTDIR))) {
                problem(path, error == ENAMETOOLONG ? PathTooLongReason(raw.size())
                                                    : folderUnreadableReason(error));
            }
            return;
        }
        struct stat self {};
        // Asked of the open descriptor, so the identity is that of the folder about to be read,
        // whatever its name led to before.
        if (::fstat(fd, &self) == 0) {
            const Identity identity = identityOf(self);
            if (rules_.Sources && !folders_.insert(identity).second) {
                ::close(fd);
                return;
            }
            ancestors.push_back(identity);
        }

        for (const Entry& e : readEntries(fd)) {
            const QByteArray entryRaw = joined(raw, e.raw);
            const QString entryPath = joined(path, e.name);
            const bool entryValid = valid && e.nameValid;
            // A path of exactly 4095 bytes still passes.
            const bool tooLong = entryRaw.size() > kLongestPathBytes;
            // Used when `entryValid` is false: if the entry's own name is good, the fault lies in
            // a folder above it.
            const QString badName = e.nameValid ? NotUtf8FolderReason() : NotUtf8NameReason();

            if (e.isFolder()) {
                if (rules_.ListFolders && takes(e.name)) {
                    if (!entryValid)
                        problem(entryPath, badName);
                    else if (tooLong)
                        problem(entryPath, PathTooLongReason(entryRaw.size()));
                    else
                        result.Paths.append(entryPath);
                }
                if (!rules_.Recursive) continue;
                const Identity identity = identityOf(e.info);
                // With a link in /a/b that leads to /a, the ancestors are /a and /a/b; the target
                // is among them, so the walk does not go round.
                if (std::find(ancestors.begin(), ancestors.end(), identity) != ancestors.end())
                    continue;  // its own ancestor: a looping link
                if (tooLong) {
                    problem(entryPath, PathTooLongReason(entryRaw.size()));
                    continue;
                }
                if (!rules_.Sources) {
                    // A mask search names what it finds: a folder no text names is reported and
                    // not searched.
                    if (!entryValid) {
                        // A folder that is to be listed was reported by the branch above, so it is
                        // not reported here again.
                        if (!rules_.ListFolders || !takes(e.name)) problem(entryPath, badName);
                        continue;
                    }
                    walk(entryRaw, entryPath, entryValid, ancestors, false);
                    continue;
                }
                if (folders_.count(identity) != 0) continue;
                // If /m/a is a link to /m/z, it is met first but waits; /m/z is walked under its
                // real path, and the queued link then finds it done.
                if (e.isLink) {
                    deferred_.push_back(
                        {entryRaw, entryPath, entryValid, true, identity, 0, ancestors});
                    continue;
                }
                // A folder with a bad name is still entered here, by its bytes, so that the wanted
                // files below it are reported one by one.
                walk(entryRaw, entryPath, entryValid, ancestors, false);
                continue;
            }

            // Tested before the checks below, so an entry whose name is not wanted causes no
            // problem, even a link to nothing.
            if (!takes(e.name)) continue;
            // Outside a source list the name is enough: sockets and links to nothing are listed
            // too.
            if (!rules_.Sources) {
                if (!entryValid)
                    problem(entryPath, badName);
                else if (tooLong)
                    problem(entryPath, PathTooLongReason(entryRaw.size()));
                else
                    result.Paths.append(entryPath);
                continue;
            }
            if (!e.reached) {
                problem(entryPath, e.isLink && e.reachError == ENOENT
                                       ? brokenLinkReason()
                                       : fileUnreadableReason(e.reachError));
                continue;
            }
            if (!S_ISREG(e.info.st_mode)) {
                problem(entryPath, notAFileReason());
                continue;
            }
            // This and the length check leave the file out of `files_`, so another, usable name of
            // the same file can still be taken.
            if (!entryValid) {
                problem(entryPath, badName);
                continue;
            }
            if (tooLong) {
                problem(entryPath, PathTooLongReason(entryRaw.size()));
                continue;
            }
            // The identity is the target's, so the link gives way if the tree held that file under
            // a real name.
            if (e.isLink) {
                deferred_.push_back(
                    {entryRaw, entryPath, entryValid, false, identityOf(e.info), e.readError, {}});
                continue;
            }
            takeSource(entryPath, identityOf(e.info), e.readError);
        }
    }

    // A reference, so the rules must outlive the walker.
    const TWalkRules& rules_;
    std::set<Identity> folders_;  // walked (Sources)
    std::set<Identity> files_;    // taken (Sources)
    // Stays empty outside a source list, where links to folders are followed on the spot.
    std::deque<Deferred> deferred_;
};

// Whether the folder of `path` holds an entry that shows as `path`'s name but whose own name is
// not valid UTF-8: then the text stands for that entry, which no text can name.
bool namesAnEntryNoTextNames(const QString& path) {
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    DIR* listing = ::opendir(folder.constData());
    if (listing == nullptr) return false;
    bool found = false;
    while (dirent* item = ::readdir(listing)) {
        const QByteArray raw(item->d_name);
        const QString name = QFile::decodeName(raw);
        if (name == info.fileName() && !namesItself(raw, name)) {
            found = true;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

}  // namespace

TFolderWalk WalkFolder(const QString& folder, const TWalkRules& rules) {
    // An empty name made absolute would be the working folder, which would then be walked.
    if (folder.isEmpty()) return {};
    Walker walker(rules);
    walker.run(folder);
    return std::move(walker.result);
}

QString NotUtf8NameReason() {
    return QStringLiteral(
        "its name is not valid UTF-8, so it cannot be opened by name; rename it to convert it");
}

QString NotUtf8FolderReason() {
    return QStringLiteral(
        "the name of a folder on its path is not valid UTF-8, so it cannot be opened by name; "
        "rename the folder to convert it");
}

QString PathTooLongReason(qsizetype bytes) {
    const QLocale english(QLocale::English);
    // The English locale groups digits, so the limit reads "4,095" whatever the user's locale.
    return QStringLiteral("its path is %1 bytes long, and the system opens paths of up to %2 bytes")
        .arg(english.toString(static_cast<qlonglong>(bytes)), english.toString(kLongestPathBytes));
}

QString MissingFileReason() {
    return QStringLiteral("the file does not exist");
}

QString AddressReason() {
    return QStringLiteral("an address, not a local file");
}

std::optional<QString> SourceFileProblem(const QString& path) {
    if (path.isEmpty()) return MissingFileReason();
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    const QByteArray raw = QFile::encodeName(absolute);
    // Comes before the first system call, which would fail on such a path with a less telling
    // error.
    if (raw.size() > kLongestPathBytes) return PathTooLongReason(raw.size());
    struct stat own {};
    // Looks at the entry without following it, which keeps a missing name apart from a link whose
    // target is missing.
    if (::lstat(raw.constData(), &own) != 0) {
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR) return fileUnreadableReason(error);
        // Considered only once no such entry exists, so a real file whose path looks like an
        // address is still taken. A scheme of one letter, as in "C:", does not count.
        const QUrl address(path);
        if (address.isValid() && address.scheme().size() > 1 && !address.isLocalFile() &&
            path.contains(QLatin1String("://")))
            return AddressReason();
        // The folder is searched only when the text holds a replacement character, as the decoded
        // form of a bad name does.
        if (path.contains(QChar::ReplacementCharacter) && namesAnEntryNoTextNames(absolute))
            return NotUtf8NameReason();
        return MissingFileReason();
    }
    // For anything but a link the first result already describes the file, so `stat` is called for
    // links alone.
    struct stat info = own;
    if (S_ISLNK(own.st_mode) && ::stat(raw.constData(), &info) != 0) {
        const int error = errno;
        return error == ENOENT ? brokenLinkReason() : fileUnreadableReason(error);
    }
    if (!S_ISREG(info.st_mode)) return notAFileReason();
    // Opening is the real test of reading, since permission bits alone do not settle it; nothing
    // is read from the file.
    const int file = ::open(raw.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file < 0) return fileUnreadableReason(errno);
    ::close(file);
    return std::nullopt;
}

}  // namespace quenlix
