/*
 * Builds the share menus for files and for a text and carries out what is picked in them. Each
 * entry captures its own copies of the files or text and of the callback, because it runs after
 * the building function has returned. In the files menu an action reports success as a bool, and
 * the callback follows only a true result. The caller gets a menu that is not yet shown and that
 * deletes itself on closing.
 */
#include "gui/platform/SharePicker.h"

#include "gui/platform/FileManager.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QUrl>
#include <QUrlQuery>

namespace SharePicker {

namespace {

void copyToClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

// Copies the files into a folder the user picks; false when cancelled or a copy failed (told).
bool copyToFolder(const QStringList& files, QWidget* parent)
{
    const QString folder = QFileDialog::getExistingDirectory(parent, QObject::tr("Copy to Folder"));
    if (folder.isEmpty())
        return false;
    // One failure does not stop the rest. QFile::copy never overwrites, so a name already in the
    // folder lands in this list; with three files and one clash, two are copied and the result is
    // still false.
    QStringList failed;
    for (const QString& file : files) {
        const QString target = QDir(folder).filePath(QFileInfo(file).fileName());
        if (!QFile::copy(file, target))
            failed << QFileInfo(file).fileName();
    }
    if (failed.isEmpty())
        return true;
    QMessageBox box(
        QMessageBox::Warning, QObject::tr("Copy to Folder"),
        QObject::tr("These files could not be copied (a file of that name may exist there already):"),
        QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(failed.join(QLatin1Char('\n')));
    box.exec();
    return false;
}

} // namespace

QStringList emailArguments(const QStringList& files)
{
    // Two files give four arguments: the flag and a path, twice. Absolute paths do not depend on
    // the working directory of the started program.
    QStringList arguments;
    for (const QString& file : files)
        arguments << QStringLiteral("--attach") << QFileInfo(file).absoluteFilePath();
    return arguments;
}

QMenu* filesMenu(const QStringList& files, QWidget* parent, std::function<void()> chosen)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("sharePicker"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Captured by value, as the lambdas outlive this call. The menu is the connection's context,
    // so none of them runs after it is deleted.
    const auto add = [menu, chosen](const char* name, const QString& title, std::function<bool()> act) {
        QAction* action = menu->addAction(title);
        action->setObjectName(QString::fromLatin1(name));
        QObject::connect(action, &QAction::triggered, menu, [act, chosen] {
            // The order matters: act() runs first, and an empty callback is allowed.
            if (act() && chosen)
                chosen();
        });
    };
    // Turns null if the widget is destroyed, so a message box would then open without a parent
    // instead of using a dangling pointer.
    QPointer<QWidget> over(parent);
    add("emailShare", QObject::tr("Email…"), [files, over] {
        // An argument list, never a shell line: names may hold quotes and spaces.
        if (QProcess::startDetached(emailProgram, emailArguments(files)))
            return true;
        QMessageBox::warning(over, QObject::tr("Email…"),
                             QObject::tr("No mail program could be started (xdg-email is missing)."));
        return false;
    });
    add("copyToFolderShare", QObject::tr("Copy to Folder…"),
        [files, over] { return copyToFolder(files, over); });
    add("copyPathsShare", QObject::tr("Copy File Paths"), [files] {
        QStringList paths;
        for (const QString& file : files)
            paths << QFileInfo(file).absoluteFilePath();
        copyToClipboard(paths.join(QLatin1Char('\n')));
        return true;
    });
    add("revealShare", QObject::tr("Show in File Manager"), [files] {
        revealInFileManager(files);
        return true;
    });
    return menu;
}

QMenu* textMenu(const QString& text, QWidget* parent, std::function<void()> chosen)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("sharePicker"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* email = menu->addAction(QObject::tr("Email…"));
    email->setObjectName(QStringLiteral("emailShare"));
    QObject::connect(email, &QAction::triggered, menu, [text, chosen] {
        QUrl mail(QStringLiteral("mailto:"));
        QUrlQuery query;
        // Encoded before it enters the query, so that "a&b" travels as "a%26b" and the "&" does
        // not end the body.
        query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(QUrl::toPercentEncoding(text)));
        mail.setQuery(query);
        QDesktopServices::openUrl(mail);
        if (chosen)
            chosen();
    });
    QAction* copy = menu->addAction(QObject::tr("Copy Text"));
    copy->setObjectName(QStringLiteral("copyTextShare"));
    QObject::connect(copy, &QAction::triggered, menu, [text, chosen] {
        copyToClipboard(text);
        if (chosen)
            chosen();
    });
    return menu;
}

} // namespace SharePicker
