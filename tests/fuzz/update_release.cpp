// The update server's answer read as a release, and version texts compared: a release read back
// from its own JSON is the same, and no version is newer than itself or than a newer one.
#include "core/update/Updater.h"

#include <QJsonDocument>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype cut = bytes.indexOf('\n');
    const QString a = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
    const QString b = QString::fromUtf8(cut < 0 ? QByteArray() : bytes.mid(cut + 1));
    if (Updater::isNewer(a, a) || (Updater::isNewer(a, b) && Updater::isNewer(b, a)))
        std::abort();

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const auto release = Updater::Release::fromJson(document.object());
    if (!release)
        return 0;
    const auto again = Updater::Release::fromJson(release->toJson());
    if (!again || *again != *release)
        std::abort();
    return 0;
}
