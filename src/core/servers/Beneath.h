#pragma once

// File operations confined to a shared folder by the kernel: every path is resolved below the
// folder's own descriptor with openat2 and RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS, so that no
// "..", symbolic link or absolute path can lead out of it, however the folder changes meanwhile.
// Names are then acted on with the *at calls on a parent folder opened that way, and descriptors,
// not paths, are kept between a check and its use.
//
// Any thread; nothing is shared. Failures give an invalid descriptor or false, with errno set.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include <sys/types.h>

// A descriptor that closes itself.
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    { }
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    { }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    explicit operator bool() const { return isValid(); }
    void reset(int fd = -1);
    // Hands the descriptor over to the caller.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

namespace Beneath {

// The shared folder itself, as the anchor of everything below it (O_PATH).
FileDescriptor openRoot(const QString& realPath);

// `relative` ("a/b", no leading "/"; empty for the root itself) opened below `root`.
FileDescriptor open(int root, const QString& relative, int flags, mode_t mode = 0);

// The folder that holds `relative`, opened below `root`, and the last name in it.
struct Parent
{
    FileDescriptor folder;
    QByteArray name;
};
std::optional<Parent> openParent(int root, const QString& relative);

// `path` relative to `root` (both clean and absolute, path inside root).
QString relativeTo(const QString& path, const QString& root);

// Removes the name in the folder: a link or file itself, a folder with everything in it (links
// inside are removed, never followed).
bool removeTree(int folder, const QByteArray& name);

// Creates the missing folders of `relative` below `root`, each with mkdirat in its parent.
// Gives the names created (relative, outermost first) through `created`.
bool makeFolders(int root, const QString& relative, QStringList* created);

} // namespace Beneath
