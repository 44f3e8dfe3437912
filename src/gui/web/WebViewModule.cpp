/*
 * Supplies web tabs with their engine page and with the dialogs that answer their model's
 * questions. installWebPages() registers a hook that makes one model per tab, each with its own
 * set of services from defaultWebPageServices(). The engine comes from a separate library that is
 * loaded when the first page is made, and the outcome is kept for the rest of the process. The
 * dialogs block in their own event loop and return the answer directly; closing one without
 * choosing counts as a refusal.
 */
#include "gui/web/WebViewModule.h"

#include "core/app/TabsAndWindows.h"
#include "core/harness/ScreenshotMode.h"
#include "core/model/SessionPaths.h"
#include "core/platform/Folders.h"
#include "core/platform/LoadableModule.h"
#include "gui/platform/FileManager.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The library's factory function, or null when it could not be had; `failure` is read only in the
// null case, to tell the user why.
struct Module
{
    MakeWebEnginePage make = nullptr;
    QString failure;
};

// The static is initialised once, by the first caller. A failure is kept just like a success: if
// the library is missing at first and put in place later, it is found only after the program is
// started again.
const Module& module()
{
    static const Module loaded = [] {
        LoadableModule library(QStringLiteral("vornhelm_webview.so"));
        // The order in the braces matters and is guaranteed left to right: resolve() runs before
        // failure() is read, so the text covers a missing symbol too. The cast is unchecked, so
        // the exported function must have exactly the signature of MakeWebEnginePage.
        return Module {reinterpret_cast<MakeWebEnginePage>(library.resolve("vornhelmMakeWebPage")),
                       library.failure()};
    }();
    return loaded;
}

// A page's alert or question: plain text, application-modal.
int askPlainly(const QString& message, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), message, buttons, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // exec() returns the standard button as an int, which the caller compares with
    // QMessageBox::Ok. Escape on an OK and Cancel box gives Cancel.
    return box.exec();
}

// An application-modal alert in plain text whose buttons are given in order (the first is the
// accepting one); the index of the chosen button, -1 when closed otherwise.
int askWithButtons(QMessageBox::Icon icon, const QString& message, const QString& informative,
                   const QStringList& buttons)
{
    QMessageBox box(icon, QString(), message, QMessageBox::NoButton, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(informative);
    // setTextFormat() on the box covers only the main text. The informative label exists only once
    // setInformativeText() has run, and is found by the object name Qt gives it; it also carries
    // text supplied by the device, such as a certificate's summary, which must not be rendered as
    // markup.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    QList<QAbstractButton*> made;
    // Roles follow from position: of "Open with Java", "Show File", "Cancel" the first accepts,
    // the last rejects and the middle one is a plain action. Qt may lay buttons out differently
    // per platform, so `made` keeps the caller's order for the index.
    for (qsizetype i = 0; i < buttons.size(); ++i)
        made << box.addButton(
            buttons[i],
            i == 0 ? QMessageBox::AcceptRole
                   : (i + 1 == buttons.size() ? QMessageBox::RejectRole : QMessageBox::ActionRole));
    // Return chooses the first button. This needs at least one entry in `buttons`.
    box.setDefaultButton(qobject_cast<QPushButton*>(made.first()));
    box.exec();
    // exec()'s own result is not meaningful for custom buttons, so the clicked button is looked up
    // instead. Escape picks the only reject button, the last index; no button at all gives -1.
    // Callers treat both as a refusal.
    return int(made.indexOf(box.clickedButton()));
}

// True only for index 0, the trusting button. A certificate that replaces one trusted before gets
// a critical icon and its own warning, while a first meeting gets the milder text; both show the
// same details for comparison.
bool askTrust(const WebTrustQuestion& q)
{
    // Both values go into one arg() call, which replaces the markers in a single pass. With
    // chained calls a "%2" inside the summary would be taken for the fingerprint's place.
    const QString details = QStringLiteral("Certificate: %1\nSHA-256: %2").arg(q.summary, q.fingerprint);
    if (!q.changed) {
        return askWithButtons(
                   QMessageBox::Warning, QStringLiteral("Trust the certificate for %1?").arg(q.host),
                   QStringLiteral("This device uses a certificate that isn't from a known authority "
                                  "(common for network gear with a self-signed certificate). Only trust it "
                                  "if this is the device you meant to reach.\n\n")
                       + details,
                   {QStringLiteral("Trust"), QStringLiteral("Cancel")})
            == 0;
    }
    return askWithButtons(
               QMessageBox::Critical, QStringLiteral("The certificate for %1 has changed").arg(q.host),
               QStringLiteral("This device shows a different certificate than the one you trusted before. "
                              "That's expected after a certificate is replaced, but it can also mean "
                              "someone is in the middle. Only continue if you expected this.\n\n")
                   + details,
               {QStringLiteral("Trust New Certificate"), QStringLiteral("Cancel")})
        == 0;
}

// The sign-in alert: the user name field first, the password masked; nothing is filled in.
std::optional<std::pair<QString, QString>> askSignIn(const QString& host, const QString& realm)
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("webSignIn"));
    dialog.setWindowModality(Qt::ApplicationModal);
    auto* column = new QVBoxLayout(&dialog);
    auto* title = new QLabel(QStringLiteral("Log in to %1").arg(host), &dialog);
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // The realm is optional in what the server sends; when it is empty the label stays in the
    // layout without text.
    auto* says
        = new QLabel(realm.isEmpty() ? QString() : QStringLiteral("The site says: %1").arg(realm), &dialog);
    says->setTextFormat(Qt::PlainText);
    says->setWordWrap(true);
    auto* user = new QLineEdit(&dialog);
    user->setObjectName(QStringLiteral("username"));
    user->setPlaceholderText(QStringLiteral("Username"));
    user->setFixedWidth(260);
    auto* password = new QLineEdit(&dialog);
    password->setObjectName(QStringLiteral("password"));
    password->setPlaceholderText(QStringLiteral("Password"));
    password->setEchoMode(QLineEdit::Password);
    password->setFixedWidth(260);
    auto* buttons = new QDialogButtonBox(&dialog);
    // As the default button it is also triggered by Return in either field.
    buttons->addButton(QStringLiteral("Log In"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(title);
    column->addWidget(says);
    column->addWidget(user);
    column->addWidget(password);
    column->addWidget(buttons);
    user->setFocus();
    // Cancel, Escape and closing the window all end up here. Accepted but empty fields are passed
    // on as empty strings, which differs from no answer.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return std::pair {user->text(), password->text()};
}

JavaHandOffServices javaServices()
{
    JavaHandOffServices java;
    java.confirmHandOff = [](const QString& origin, const QString& file) {
        const int chosen = askWithButtons(
            QMessageBox::Question, QStringLiteral("Open the Java console of %1?").arg(origin),
            QStringLiteral(
                "The device offered this Java launch file:\n%1\n\nOpen it with Java only if this is the "
                "device you meant to reach.")
                .arg(file),
            {QStringLiteral("Open with Java"), QStringLiteral("Show File"), QStringLiteral("Cancel")});
        // Only 0 and 1 are named; 2 (Cancel) and -1 (no button) both fall through to cancel, so
        // nothing is opened by default.
        return chosen == 0
            ? JavaHandOffServices::Choice::openWithJava
            : (chosen == 1 ? JavaHandOffServices::Choice::showFile : JavaHandOffServices::Choice::cancel);
    };
    java.askException = [](const QString& site) {
        return askWithButtons(
                   QMessageBox::Question, QStringLiteral("Add %1 to Java's exception list?").arg(site),
                   QStringLiteral("Java blocks consoles from devices with old or self-signed certificates "
                                  "unless their address is on its exception list (Java Control Panel ▸ "
                                  "Security ▸ Edit Site List). Vornhelm only adds this one address."),
                   {QStringLiteral("Add"), QStringLiteral("Not Now")})
            == 0;
    };
    java.javaMissing = [](const QString& file) {
        const int chosen = askWithButtons(
            QMessageBox::Warning, QStringLiteral("Java isn't installed"),
            QStringLiteral(
                "This device's console needs Java Web Start. Install the free OpenWebStart, then click the "
                "link again.\n\nThe Java file was saved here, in case you want to open it yourself:\n")
                + file,
            {QStringLiteral("Get OpenWebStart"), QStringLiteral("Show File"), QStringLiteral("Cancel")});
        return chosen == 0 ? JavaHandOffServices::MissingChoice::getOpenWebStart
                           : (chosen == 1 ? JavaHandOffServices::MissingChoice::showFile
                                          : JavaHandOffServices::MissingChoice::cancel);
    };
    java.reveal = [](const QString& file) { revealInFileManager({file}); };
    java.openURL = [](const QUrl& address) {
        if (address.scheme() == QLatin1String("https") || address.scheme() == QLatin1String("http"))
            QDesktopServices::openUrl(address);
    };
    java.start = [](const QString& program, const QStringList& arguments) {
        // The program keeps running after this one quits. Its arguments go over as a list without
        // a shell, so a path with spaces needs no quoting; false means it could not be started.
        return QProcess::startDetached(program, arguments);
    };
    return java;
}

} // namespace

namespace {

// Null can come from two places: the library was not loaded, with the reason written here, or its
// factory declined, with the reason left to the factory. `whyNot` is written without a test, so it
// must not be null. The returned pointer becomes the caller's to delete.
std::unique_ptr<WebEnginePage> makePage(WebEngineClient& client, bool loopbackOnly, QString* whyNot)
{
    const Module& m = module();
    if (!m.make) {
        *whyNot = QStringLiteral("The web view could not be loaded: %1").arg(m.failure);
        return nullptr;
    }
    return std::unique_ptr<WebEnginePage>(
        m.make(&client, QDir(Folders::dataFolder()).filePath(QStringLiteral("Web")), loopbackOnly, whyNot));
}

} // namespace

std::unique_ptr<WebEnginePage> makeWebEnginePage(WebEngineClient& client, QString* whyNot)
{
    return makePage(client, false, whyNot);
}

std::unique_ptr<WebEnginePage> makeLoopbackWebEnginePage(WebEngineClient& client, QString* whyNot)
{
    return makePage(client, true, whyNot);
}

// Fields not set here keep their defaults, for instance a load timeout of 60'000 ms and an empty
// downloads folder. Only the address of `defaults` is stored, so it must outlive the services and
// the models made with them.
WebPageServices defaultWebPageServices(Defaults& defaults)
{
    WebPageServices services;
    services.defaults = &defaults;
    services.prompts.trust = &askTrust;
    services.prompts.signIn = &askSignIn;
    services.java = javaServices();
    // Both makers have the same signature, so the choice made here needs no flag in
    // WebPageServices.
    services.makeEngine = isScreenshotMode() ? &makeLoopbackWebEnginePage : &makeWebEnginePage;
    services.prompts.alert = [](const QString& message) { askPlainly(message, QMessageBox::Ok); };
    services.prompts.confirm = [](const QString& message) {
        return askPlainly(message, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    services.prompts.chooseFiles = [](bool multiple) {
        if (multiple)
            return QFileDialog::getOpenFileNames(QApplication::activeWindow());
        const QString file = QFileDialog::getOpenFileName(QApplication::activeWindow());
        // A cancelled dialog returns an empty string; wrapped as it is, it would become a list
        // with one empty path instead of the empty list that means cancelled.
        return file.isEmpty() ? QStringList() : QStringList {file};
    };
    services.prompts.reveal = [](const QStringList& paths) { revealInFileManager(paths); };
    services.prompts.openURL = [](const QUrl& address) { QDesktopServices::openUrl(address); };
    return services;
}

std::unique_ptr<TabWebPage> makeWebPageModel(TerminalSession& tab, WebPageServices services)
{
    // Only the first address of the session is used as the start page. Without any, the model is
    // still made, with no start address.
    const QList<QUrl> addresses = webURLs(tab.session());
    std::optional<QUrl> start;
    if (!addresses.isEmpty())
        start = addresses.first();
    return std::make_unique<WebPageModel>(tab, start, std::move(services));
}

void installWebPages(TabsAndWindows& tabs, Defaults& defaults)
{
    // The hooks are copied, completed and set again as a whole, so the other hooks stay as they
    // were. A makeWebPage that is already set is kept, which lets a caller install its own
    // beforehand.
    TabsAndWindows::OpenHooks hooks = tabs.openHooks();
    if (!hooks.makeWebPage) {
        // Services are built anew for each tab, but the settings are captured by reference and
        // must live as long as this hook can be called.
        hooks.makeWebPage = [&defaults](TerminalSession& tab) {
            return makeWebPageModel(tab, defaultWebPageServices(defaults));
        };
    }
    tabs.setOpenHooks(std::move(hooks));
}
