/*
 * Takes a saved launch file through a chain of prompts and checks to a Java launcher, with paths
 * and programs read from settings that have fallbacks. The flow runs from handOff to
 * openJavaLaunchFile, which first settles the exception list through offerJavaException and then
 * looks for the launcher. Prompts and process starts go through the callbacks in m_services, and
 * an unset callback counts as a refusal or as nothing to do. The one thing remembered between
 * calls is the list of origins already asked about, kept in m_defaults.
 */
#include "core/session/JavaHandOff.h"

#include "core/platform/AtomicFile.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/stat.h>

JavaHandOff::JavaHandOff(Defaults& defaults, JavaHandOffServices services)
    : m_defaults(defaults)
    , m_services(std::move(services))
{ }

// A stored value that is empty or only whitespace counts as unset, so clearing a setting brings
// back its fallback.
QString JavaHandOff::setting(const QString& key, const QString& fallback) const
{
    const std::optional<QString> value = m_defaults.string(key);
    return value && !value->trimmed().isEmpty() ? *value : fallback;
}

QString JavaHandOff::deploymentFolder() const
{
    return setting(settingKeys::javaDeploymentFolder.name,
                   QDir::home().filePath(QStringLiteral(".java/deployment")));
}

QString JavaHandOff::systemDeploymentFile() const
{
    return setting(settingKeys::javaSystemDeploymentFile.name,
                   settingKeys::javaSystemDeploymentFile.fallback);
}

QString JavaHandOff::exceptionListPath() const
{
    return QDir(deploymentFolder()).filePath(QStringLiteral("security/exception.sites"));
}

std::optional<QString> JavaHandOff::launcher() const
{
    const QString program
        = setting(settingKeys::javaWebStartLauncher.name, settingKeys::javaWebStartLauncher.fallback);
    // A slash marks a path, such as "/opt/java/bin/javaws", which is checked directly and made
    // absolute; a bare name such as "javaws" is searched for on PATH instead.
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo file(program);
        if (file.isFile() && file.isExecutable())
            return file.absoluteFilePath();
        return std::nullopt;
    }
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

QUrl JavaHandOff::openWebStartAddress() const
{
    return QUrl(setting(settingKeys::openWebStartAddress.name, settingKeys::openWebStartAddress.fallback));
}

QString JavaHandOff::exceptionSite(const QString& originKey)
{
    static const QRegularExpression httpDefault(QStringLiteral("^(http://[^/]+):80$"));
    QString site = originKey;
    if (site.endsWith(QLatin1String(":443")))
        site.chop(4);
    site.replace(httpDefault, QStringLiteral("\\1"));
    return site;
}

JavaHandOff::Result JavaHandOff::handOff(const QString& file, const QString& originKey)
{
    const auto choice = m_services.confirmHandOff ? m_services.confirmHandOff(originKey, file)
                                                  : JavaHandOffServices::Choice::cancel;
    switch (choice) {
    case JavaHandOffServices::Choice::openWithJava:
        return openJavaLaunchFile(file, originKey);
    case JavaHandOffServices::Choice::showFile:
        if (m_services.reveal)
            m_services.reveal(file);
        return {};
    case JavaHandOffServices::Choice::cancel:
        return {};
    }
    return {};
}

JavaHandOff::Result JavaHandOff::openJavaLaunchFile(const QString& file, const QString& originKey)
{
    Result result;
    // A problem with the exception list does not stop the launch; it travels in the result
    // whichever way the rest goes.
    result.problem = offerJavaException(originKey);
    // Java gets the file that was written: a regular file, not a link put in its place.
    struct stat st
    { };
    // lstat does not follow a symbolic link, so a link fails the S_ISREG test even when its target
    // is a regular file.
    const bool plainFile = ::lstat(QFile::encodeName(file).constData(), &st) == 0 && S_ISREG(st.st_mode);
    if (const std::optional<QString> program = launcher(); program && plainFile && m_services.start
        && m_services.start(*program, {QFileInfo(file).absoluteFilePath()})) {
        result.opened = true;
        return result;
    }
    const auto choice
        = m_services.javaMissing ? m_services.javaMissing(file) : JavaHandOffServices::MissingChoice::cancel;
    if (choice == JavaHandOffServices::MissingChoice::getOpenWebStart && m_services.openURL)
        m_services.openURL(openWebStartAddress());
    else if (choice == JavaHandOffServices::MissingChoice::showFile && m_services.reveal)
        m_services.reveal(file);
    return result;
}

std::optional<QString> JavaHandOff::offerJavaException(const QString& originKey)
{
    if (!QFileInfo(deploymentFolder()).isDir() || QFileInfo::exists(systemDeploymentFile()))
        return std::nullopt;
    QStringList asked = m_defaults.stringList(settingKeys::javaExceptionAsked.name).value_or(QStringList());
    if (originKey.isEmpty() || asked.contains(originKey))
        return std::nullopt;
    // Recorded before the prompt, so "Not Now" is remembered as well as "Add" and the origin is
    // not offered again.
    asked.append(originKey);
    m_defaults.set(settingKeys::javaExceptionAsked.name, asked);

    const QString site = exceptionSite(originKey);
    const QString listPath = exceptionListPath();
    QString previous;
    if (QFileInfo::exists(listPath)) {
        QFile list(listPath);
        if (!list.open(QIODevice::ReadOnly))
            return QStringLiteral("Java's exception list could not be read, so it was left as it is: %1")
                .arg(listPath);
        previous = QString::fromUtf8(list.readAll());
    }
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    // Splitting on runs of CR and LF copes with either line ending and skips blank lines. The
    // comparison ignores case and surrounding spaces.
    for (const QString& line : previous.split(lineBreaks, Qt::SkipEmptyParts)) {
        if (line.trimmed().toLower() == site.toLower())
            return std::nullopt;
    }
    if (!m_services.askException || !m_services.askException(site))
        return std::nullopt;
    // The deployment folder exists by now, but its "security" subfolder may not.
    QDir().mkpath(QFileInfo(listPath).absolutePath());
    QString text = previous;
    // Without this break, a last line lacking its newline would fuse with the new site into one
    // entry.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1Char('\r')))
        text += QLatin1Char('\n');
    text += site + QLatin1Char('\n');
    writeFileAtomically(listPath, text.toUtf8());
    return std::nullopt;
}
