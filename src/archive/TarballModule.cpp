// libarchive's side of unpacking an update (core/update/UpdateArchive), built as a module of its own
// and loaded by the first update that is installed, so that libarchive and its compressors (seven
// libraries) are not loaded at every start. Only Qt types cross the boundary.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QtGlobal>

#include <archive.h>
#include <archive_entry.h>

#include <expected>
#include <memory>
#include <optional>

namespace {

struct ReadFree
{
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree
{
    void operator()(archive* a) const { archive_write_free(a); }
};

QString tr(const char* text)
{
    return QCoreApplication::translate("UpdateArchive", text);
}

QString unsafe()
{
    return tr("The download couldn’t be unpacked safely, so it wasn’t installed.");
}

QString unreadable(archive* a)
{
    const char* why = archive_error_string(a);
    return tr("The download couldn’t be unpacked (%1).")
        .arg(why ? QString::fromUtf8(why) : tr("unknown error"));
}

// The name's components below the top folder, or none when the name is absolute, climbs with "..",
// or lies under another top folder than `top` (the first entry's, taken when empty).
std::optional<QStringList> inside(const QString& name, QString& top)
{
    if (name.startsWith(QLatin1Char('/')))
        return std::nullopt;
    QStringList parts;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return std::nullopt;
        if (part != QLatin1String("."))
            parts.append(part);
    }
    if (parts.isEmpty())
        return std::nullopt;
    if (top.isEmpty())
        top = parts.first();
    if (parts.first() != top)
        return std::nullopt;
    parts.removeFirst();
    return parts;
}

// Whether a symbolic link at `entry` (components below the top) pointing at `target` stays inside.
bool linkStaysInside(const QStringList& entry, const QString& target)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return false;
    QStringList at = entry.mid(0, entry.size() - 1);
    for (const QString& part : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (at.isEmpty())
                return false;
            at.removeLast();
        } else {
            at.append(part);
        }
    }
    return true;
}

std::expected<void, QString> unpack(const QString& archivePath, const QString& destination)
{
    const QDir root(destination);
    if (!root.exists()
        || !root.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return std::unexpected(tr("The update couldn’t be unpacked into a fresh folder."));
    std::unique_ptr<archive, ReadFree> reader(archive_read_new());
    archive_read_support_format_tar(reader.get());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_filter_xz(reader.get());
    archive_read_support_filter_zstd(reader.get());
    archive_read_support_filter_bzip2(reader.get());
    const QByteArray path = QFile::encodeName(archivePath);
    if (archive_read_open_filename(reader.get(), path.constData(), 1 << 20) != ARCHIVE_OK)
        return std::unexpected(unreadable(reader.get()));

    std::unique_ptr<archive, WriteFree> writer(archive_write_disk_new());
    // Names are checked here and written below the folder's real path (no link in it), so that
    // libarchive's own refusal of paths through links only ever meets links of the archive.
    archive_write_disk_set_options(writer.get(),
                                   ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME
                                       | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    const QString base = root.canonicalPath() + QLatin1Char('/');
    QString top;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            return std::unexpected(unreadable(reader.get()));
        const char* rawName = archive_entry_pathname_utf8(entry);
        const QString name
            = rawName ? QString::fromUtf8(rawName) : QFile::decodeName(archive_entry_pathname(entry));
        const bool isTop = !name.startsWith(QLatin1Char('/'))
            && name.split(QLatin1Char('/'), Qt::SkipEmptyParts).size() == 1
            && archive_entry_filetype(entry) == AE_IFDIR;
        const std::optional<QStringList> parts = inside(name, top);
        if (!parts)
            return std::unexpected(unsafe());
        if (parts->isEmpty()) {
            // The top folder itself.
            if (!isTop)
                return std::unexpected(unsafe());
            continue;
        }
        const mode_t type = archive_entry_filetype(entry);
        if (const char* hard = archive_entry_hardlink(entry)) {
            const std::optional<QStringList> target = inside(QString::fromUtf8(hard), top);
            if (!target || target->isEmpty())
                return std::unexpected(unsafe());
            archive_entry_set_hardlink(entry,
                                       QFile::encodeName(base + target->join(QLatin1Char('/'))).constData());
        } else if (type == AE_IFLNK) {
            const char* link = archive_entry_symlink(entry);
            if (!link || !linkStaysInside(*parts, QString::fromUtf8(link)))
                return std::unexpected(unsafe());
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return std::unexpected(unsafe());
        }
        archive_entry_set_pathname(entry,
                                   QFile::encodeName(base + parts->join(QLatin1Char('/'))).constData());
        // Permissions only: no set-id bits, and folders stay enterable by their owner.
        mode_t perm = archive_entry_perm(entry) & 0777;
        if (type == AE_IFDIR)
            perm |= 0700;
        archive_entry_set_perm(entry, perm);
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
            return std::unexpected(unreadable(writer.get()));
        if (archive_entry_size(entry) > 0 && type == AE_IFREG) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read < ARCHIVE_WARN)
                    return std::unexpected(unreadable(reader.get()));
                if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN)
                    return std::unexpected(unreadable(writer.get()));
            }
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
            return std::unexpected(unreadable(writer.get()));
    }
    if (archive_write_close(writer.get()) < ARCHIVE_WARN)
        return std::unexpected(unreadable(writer.get()));
    return {};
}

} // namespace

// The rules are unpackUpdateTarball's (core/update/UpdateArchive.h); false with the user's text in
// `error` when it fails.
extern "C" Q_DECL_EXPORT bool vornhelmUnpackUpdateTarball(const QString& archivePath,
                                                          const QString& destination, QString* error)
{
    const std::expected<void, QString> done = unpack(archivePath, destination);
    if (!done && error)
        *error = done.error();
    return done.has_value();
}
