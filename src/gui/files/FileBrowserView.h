#pragma once

#include "gui/files/AuthPromptSheet.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class LocalPane;
class RemotePane;
class Defaults;
class FileBrowserModel;
class QSplitter;
class TerminalSession;
class TransferQueue;
class WaitScheduler;

// What a file tab shows in place of a terminal: this computer's files and the server's side by side
// over the transfer strip, and the model's questions on top (the login question, the replace
// question, the error alert), one at a time. The view keeps nothing of its own: a new view of the
// same tab shows a question that is still open.
class FileBrowserView : public QWidget
{
    Q_OBJECT
public:
    // The transfer strip's frames run on `clock` (a system clock of their own when null).
    FileBrowserView(FileBrowserModel& model, Defaults& defaults, QWidget* parent = nullptr,
                    std::shared_ptr<WaitScheduler> clock = {});
    ~FileBrowserView() override;

    // The maker that terminal areas are given: the view of a file tab's model, on the tab's clock,
    // or null for a tab without one.
    static std::function<QWidget*(TerminalSession& tab, QWidget* parent)> maker(Defaults& defaults);

    FileBrowserModel& model() const { return m_model; }
    // The places of the two panes.
    QWidget* localPlace() const { return m_local; }
    QWidget* remotePlace() const { return m_remote; }
    QSplitter* splitter() const { return m_splitter; }
    LocalPane* localPane() const { return m_localPane; }
    RemotePane* remotePane() const { return m_remotePane; }
    TransferQueue* queue() const { return m_queue; }
    AuthPromptSheet* promptSheet() const { return m_promptSheet; }
    QMessageBox* conflictAlert() const { return m_conflictAlert; }
    QMessageBox* errorAlert() const { return m_errorAlert; }

    // "a, b, c already exist in /srv." with at most five names.
    static QString conflictMessage(const QStringList& names, const QString& destination);

private:
    // Shows what the model asks now: the login question first, then the replace question, then
    // the error.
    void present();
    void closePrompt();

    FileBrowserModel& m_model;
    QSplitter* m_splitter = nullptr;
    QWidget* m_local = nullptr;
    QWidget* m_remote = nullptr;
    TransferQueue* m_queue = nullptr;
    LocalPane* m_localPane = nullptr;
    RemotePane* m_remotePane = nullptr;
    QPointer<AuthPromptSheet> m_promptSheet;
    QPointer<QMessageBox> m_conflictAlert;
    QPointer<QMessageBox> m_errorAlert;
};
