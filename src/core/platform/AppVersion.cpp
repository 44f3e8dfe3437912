/*
 * Turns preprocessor definitions given by the build into QString and QUrl values, and assembles
 * the version texts from them. Each definition has a fallback, so the file compiles when the build
 * passes none; the version and build number are then empty. The longer results are layered:
 * appVersionText() puts its prefix before appVersionNumbers(), and makerWebDomain() takes the host
 * out of makerWebsiteURL().
 */
#include "core/platform/AppVersion.h"

// Given by the build (CMakeLists.txt) to this file alone, so that a new build number recompiles
// nothing else.
#ifndef VORNHELM_VERSION
#define VORNHELM_VERSION ""
#endif
#ifndef VORNHELM_BUILD_NUMBER
#define VORNHELM_BUILD_NUMBER ""
#endif
#ifndef VORNHELM_WEBSITE_URL
#define VORNHELM_WEBSITE_URL "https://brakwel.com/vornhelm/"
#endif
#ifndef VORNHELM_MAKER_URL
#define VORNHELM_MAKER_URL "https://brakwel.com/"
#endif
#ifndef VORNHELM_UPDATE_BASE_URL
#define VORNHELM_UPDATE_BASE_URL "https://brakwel.com/"
#endif
#ifndef VORNHELM_UPDATE_SERVER_NAME
#define VORNHELM_UPDATE_SERVER_NAME "brakwel.com"
#endif
#ifndef VORNHELM_COPYRIGHT
#define VORNHELM_COPYRIGHT "© 2026 Brakwel"
#endif

QString appShortVersion()
{
    // QStringLiteral takes only a string literal, so the build must pass the definition with its
    // quotes.
    return QStringLiteral(VORNHELM_VERSION);
}

QString appBuildNumber()
{
    return QStringLiteral(VORNHELM_BUILD_NUMBER);
}

QString appVersionNumbers(const QString& shortVersion, const QString& buildNumber)
{
    // "1.2.3" with an empty build number gives "1.2.3 ()".
    return shortVersion + QStringLiteral(" (") + buildNumber + QLatin1Char(')');
}

QString appVersionText(const QString& shortVersion, const QString& buildNumber)
{
    return QStringLiteral("Version ") + appVersionNumbers(shortVersion, buildNumber);
}

QString appVersionText()
{
    return appVersionText(appShortVersion(), appBuildNumber());
}

QUrl productWebsiteURL()
{
    // Parsed once, on the first call; the language makes this initialisation thread-safe.
    static const QUrl url(QStringLiteral(VORNHELM_WEBSITE_URL));
    return url;
}

QUrl makerWebsiteURL()
{
    static const QUrl url(QStringLiteral(VORNHELM_MAKER_URL));
    return url;
}

QString makerWebDomain()
{
    return makerWebsiteURL().host();
}

QString appCopyrightLine()
{
    return QStringLiteral(VORNHELM_COPYRIGHT);
}

QUrl updateBaseURL()
{
    return QUrl(QStringLiteral(VORNHELM_UPDATE_BASE_URL));
}

QString updateServerName()
{
    return QStringLiteral(VORNHELM_UPDATE_SERVER_NAME);
}

QString appIdentifier()
{
    return QStringLiteral("com.brakwel.Vornhelm");
}
