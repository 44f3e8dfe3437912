#pragma once

#include "core/commands/TemplateRequest.h"

#include <QDialog>
#include <QHash>
#include <QStringList>

class ComposeState;
class Defaults;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class SheetRequests;
class TabsAndWindows;

// The placeholder form: one field per blank of the command being run, the values last used for it,
// a live preview of the finished text (with {username} and {host} of the active window's selected
// tab shown filled), and Cancel, Put in Compose and Send. Send and Put in Compose store the values
// and are disabled while a blank is empty (nothing but spaces).
//
// Main thread. Made by the main window that shows the "fill in the blanks" request; the settings,
// tabs and Compose model outlive it. Without a Compose model Put in Compose is disabled.
class TemplateSheet : public QDialog
{
    Q_OBJECT
public:
    static constexpr int sheetWidth = 560;

    TemplateSheet(TemplateRequest request, Defaults& defaults, TabsAndWindows& tabs, ComposeState* compose,
                  QWidget* parent = nullptr);

    const QStringList& names() const { return m_names; }
    QLineEdit* field(const QString& name) const { return m_fields.value(name); }
    QString previewText() const;
    // The blanks still empty, in blank order.
    QStringList emptyBlanks() const;
    QPushButton* sendButton() const { return m_send; }
    QPushButton* composeButton() const { return m_toCompose; }
    QLabel* fillInLabel() const { return m_fillIn; }

    // Send (false) or Put in Compose (true): stores the values, closes the form, then hands on the
    // filled text.
    void run(bool toCompose);

    static void registerSheet(SheetRequests& requests, Defaults& defaults, TabsAndWindows& tabs,
                              ComposeState* compose);

private:
    void refresh();

    TemplateRequest m_request;
    Defaults& m_defaults;
    TabsAndWindows& m_tabs;
    ComposeState* m_compose;
    QStringList m_names;
    QHash<QString, QLineEdit*> m_fields;
    QPlainTextEdit* m_preview = nullptr;
    QLabel* m_fillIn = nullptr;
    QPushButton* m_toCompose = nullptr;
    QPushButton* m_send = nullptr;
};
