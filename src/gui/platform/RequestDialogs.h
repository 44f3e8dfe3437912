#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QDialog;
class QMessageBox;
class QObject;
class QWidget;

// The dialogs of a model's requests (rename this, delete that): while the request stands, its one
// dialog is open over the window, opened once however often the request is read again; when the
// request goes, the dialog closes. The answer goes back through `context`. Main thread.

// What a name dialog (makeTextDialog) shows.
struct TextDialogTexts
{
    QString objectName;
    QString title;
    QString message;
    QString placeholder;
    QString text;
    QString acceptText;
};
// OK hands the field's text to `accepted`; any other close calls `dismissed`.
void presentTextDialog(QPointer<QDialog>& shown, bool requested,
                       const std::function<TextDialogTexts()>& texts, QWidget* window, QObject* context,
                       std::function<void(const QString&)> accepted, std::function<void()> dismissed);

// What a warning that asks before deleting shows: Cancel is its default button.
struct ConfirmTexts
{
    QString objectName;
    QString title;
    QString message;
    QString acceptText;
};
// The destructive button calls `accepted`; any other close calls `dismissed`.
void presentConfirmAlert(QPointer<QMessageBox>& shown, bool requested,
                         const std::function<ConfirmTexts()>& texts, QWidget* window, QObject* context,
                         std::function<void()> accepted, std::function<void()> dismissed);
