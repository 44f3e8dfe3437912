#pragma once
// Handing a device's Java Web Start launch file (.jnlp) to Java: the user is asked first (naming the
// device and the file), the device may be added once to Java's exception site list, then the
// launcher (`javaws`) gets exactly the saved file; without it an alert says Java is missing.
//
// Main thread. Prompts, the file manager, the browser and the process start are services, so tests
// answer them. Linux paths are settings: `javaDeploymentFolder` (~/.java/deployment),
// `javaSystemDeploymentFile` (/etc/.java/deployment/deployment.config), `javaWebStartLauncher`
// (javaws, looked up on PATH) and `openWebStartAddress`.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class Defaults;

struct JavaHandOffServices
{
    enum class Choice {
        openWithJava,
        showFile,
        cancel,
    };
    enum class MissingChoice {
        getOpenWebStart,
        showFile,
        cancel,
    };
    // Before each hand-off: "Open with Java", "Show File" or "Cancel" for the file from the device.
    std::function<Choice(const QString& origin, const QString& file)> confirmHandOff;
    // "Add <site> to Java's exception list?": true for "Add", false for "Not Now".
    std::function<bool(const QString& site)> askException;
    // "Java isn't installed", naming the saved file.
    std::function<MissingChoice(const QString& file)> javaMissing;
    std::function<void(const QString& file)> reveal;
    std::function<void(const QUrl& address)> openURL;
    // Starts a program on its own (not waited for); false when it could not start.
    std::function<bool(const QString& program, const QStringList& arguments)> start;
};

class JavaHandOff
{
public:
    struct Result
    {
        bool opened = false;
        // For the problem strip (an exception list that could not be read).
        std::optional<QString> problem;
    };

    JavaHandOff(Defaults& defaults, JavaHandOffServices services);

    QString deploymentFolder() const;
    QString systemDeploymentFile() const;
    QString exceptionListPath() const;
    // The launcher's path, none when it is not installed.
    std::optional<QString> launcher() const;
    QUrl openWebStartAddress() const;

    // Asks, then opens the file with Java or shows it.
    Result handOff(const QString& file, const QString& originKey);
    // Offers the exception list, then starts Java with the file, else explains that Java is missing.
    Result openJavaLaunchFile(const QString& file, const QString& originKey);
    // Asks once per origin (`javaExceptionAsked`) whether to add the device to Java's exception
    // list, when the user has a deployment folder, no system-wide deployment file rules, and the list
    // does not name the device yet. Returns the text for the user when the list cannot be read.
    std::optional<QString> offerJavaException(const QString& originKey);

    // The origin key as Java's list writes it: without ":443" at the end, and an http address without
    // ":80".
    static QString exceptionSite(const QString& originKey);

private:
    QString setting(const QString& key, const QString& fallback) const;

    Defaults& m_defaults;
    JavaHandOffServices m_services;
};
