#pragma once

#include <QString>
#include <QUrl>

// What the build says about the application: its version (the CMake project version), the build
// number, the product's and the maker's web addresses and the copyright line. All fixed when the
// application is built; callable on any thread.

QString appShortVersion();
// Empty when the build set none.
QString appBuildNumber();
// "Version ", the version, " (", the build number, ")"; a missing part is left empty.
QString appVersionText();
QString appVersionText(const QString& shortVersion, const QString& buildNumber);
// The version and build number as the Version row shows them: "1.2.3 (45)".
QString appVersionNumbers(const QString& shortVersion, const QString& buildNumber);

// The product's page (the Help menu, the updater, sharing a recommendation).
QUrl productWebsiteURL();
// The maker's site and its domain, which the About header links to.
QUrl makerWebsiteURL();
QString makerWebDomain();
// "© <year> <maker>".
QString appCopyrightLine();

// The update server: its https base address, and its domain as messages to the user name it.
QUrl updateBaseURL();
QString updateServerName();
// The application's identifier, as the APPID file of an unpacked release holds it.
QString appIdentifier();
