#include "gui/files/FileBrowserView.h"

#include "core/files/browser/FileBrowserModel.h"
#include "gui/files/AuthPromptSheet.h"
#include "gui/files/LocalPane.h"
#include "gui/files/RemotePane.h"
#include "gui/files/TransferQueue.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

FileBrowserView::FileBrowserView(FileBrowserModel& model, Defaults& defaults, QWidget* parent,
                                 std::shared_ptr<WaitScheduler> clock)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("fileBrowserView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    for (QWidget** place : {&m_local, &m_remote}) {
        *place = new QWidget(m_splitter);
        (*place)->setMinimumWidth(320);
        auto* inner = new QVBoxLayout(*place);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(0);
        m_splitter->addWidget(*place);
    }
    m_local->setObjectName(QStringLiteral("localPlace"));
    m_remote->setObjectName(QStringLiteral("remotePlace"));
    m_localPane = new LocalPane(model, m_local);
    m_local->layout()->addWidget(m_localPane);
    m_remotePane = new RemotePane(model, m_remote);
    m_remote->layout()->addWidget(m_remotePane);
    layout->addWidget(m_splitter, 1);
    m_queue = new TransferQueue(model, defaults, this, std::move(clock));
    layout->addWidget(m_queue);

    connect(&model, &FileBrowserModel::promptChanged, this, &FileBrowserView::present);
    connect(&model, &FileBrowserModel::conflictChanged, this, &FileBrowserView::present);
    connect(&model, &FileBrowserModel::errorMessageChanged, this, &FileBrowserView::present);
    // Shown once the view is in its window, so that the sheets have one to belong to.
    QMetaObject::invokeMethod(this, &FileBrowserView::present, Qt::QueuedConnection);
}

FileBrowserView::~FileBrowserView()
{
    // A question still waits in the model; the next view of the tab shows it again.
    closePrompt();
    if (m_conflictAlert) {
        m_conflictAlert->disconnect(this);
        m_conflictAlert->deleteLater();
    }
    if (m_errorAlert) {
        m_errorAlert->disconnect(this);
        m_errorAlert->deleteLater();
    }
}

std::function<QWidget*(TerminalSession&, QWidget*)> FileBrowserView::maker(Defaults& defaults)
{
    return [&defaults](TerminalSession& tab, QWidget* parent) -> QWidget* {
        auto* files = dynamic_cast<FileBrowserModel*>(tab.fileBrowser());
        return files ? new FileBrowserView(*files, defaults, parent, tab.clock()) : nullptr;
    };
}

QString FileBrowserView::conflictMessage(const QStringList& names, const QString& destination)
{
    QString text = names.mid(0, 5).join(QStringLiteral(", "));
    if (names.size() > 5)
        text += tr(" and ") + QString::number(names.size() - 5) + tr(" more");
    return text + tr(" already exist in ") + destination + QLatin1Char('.');
}

void FileBrowserView::closePrompt()
{
    if (!m_promptSheet)
        return;
    AuthPromptSheet* sheet = m_promptSheet;
    m_promptSheet = nullptr;
    // Closed because the question went away: no answer of its own.
    sheet->dismissQuietly();
    sheet->deleteLater();
}

void FileBrowserView::present()
{
    const std::optional<FileBrowserModel::AuthPrompt> prompt = m_model.prompt();
    if (!prompt || (m_promptSheet && m_promptSheet->prompt().id != prompt->id))
        closePrompt();
    if (prompt && !m_promptSheet) {
        // A client waits for this one: it goes before an alert already on screen.
        if (m_errorAlert) {
            QMessageBox* alert = m_errorAlert;
            m_errorAlert = nullptr;
            alert->disconnect(this);
            alert->deleteLater();
        }
        QPointer<FileBrowserView> self(this);
        m_promptSheet = new AuthPromptSheet(
            *prompt,
            [self](std::optional<QString> answer) {
                if (self)
                    self->m_model.resolvePrompt(answer);
            },
            this);
        connect(m_promptSheet, &QDialog::finished, this, [this] {
            m_promptSheet = nullptr;
            QMetaObject::invokeMethod(this, &FileBrowserView::present, Qt::QueuedConnection);
        });
        m_promptSheet->setAttribute(Qt::WA_DeleteOnClose);
        m_promptSheet->open();
        return;
    }
    // A replace question that went away (answered elsewhere, or replaced by a newer one) closes.
    const auto conflict = m_model.conflict();
    if (m_conflictAlert && (!conflict || m_conflictAlert->property("conflictID").toUuid() != conflict->id)) {
        QMessageBox* alert = m_conflictAlert;
        m_conflictAlert = nullptr;
        alert->disconnect(this);
        alert->deleteLater();
    }
    if (m_promptSheet || m_conflictAlert)
        return;

    if (conflict) {
        auto* alert = new QMessageBox(QMessageBox::Question, tr("Replace existing items?"),
                                      tr("Replace existing items?"), QMessageBox::NoButton, this);
        alert->setObjectName(QStringLiteral("conflictAlert"));
        alert->setTextFormat(Qt::PlainText);
        alert->setInformativeText(conflictMessage(conflict->names, conflict->destination));
        if (auto* informative = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            informative->setTextFormat(Qt::PlainText);
        QPushButton* replace = alert->addButton(tr("Replace"), QMessageBox::AcceptRole);
        QPushButton* skip = alert->addButton(tr("Skip Existing"), QMessageBox::ActionRole);
        QPushButton* cancel = alert->addButton(tr("Cancel"), QMessageBox::RejectRole);
        alert->setDefaultButton(replace);
        alert->setEscapeButton(cancel);
        alert->setWindowModality(Qt::WindowModal);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        const QUuid id = conflict->id;
        alert->setProperty("conflictID", id);
        connect(alert, &QMessageBox::finished, this, [this, alert, replace, skip, id] {
            m_conflictAlert = nullptr;
            // Only the question on show is answered, and only once.
            if (m_model.conflict() && m_model.conflict()->id == id) {
                const auto* clicked = alert->clickedButton();
                m_model.answerConflict(clicked == replace    ? FileBrowserModel::ConflictChoice::replace
                                           : clicked == skip ? FileBrowserModel::ConflictChoice::skip
                                                             : FileBrowserModel::ConflictChoice::cancel);
            }
            QMetaObject::invokeMethod(this, &FileBrowserView::present, Qt::QueuedConnection);
        });
        m_conflictAlert = alert;
        alert->open();
        return;
    }
    if (m_errorAlert)
        return;
    if (const auto error = m_model.errorMessage()) {
        auto* alert = new QMessageBox(QMessageBox::Warning, QString(), *error, QMessageBox::Ok, this);
        alert->setObjectName(QStringLiteral("errorAlert"));
        alert->setTextFormat(Qt::PlainText);
        alert->setWindowModality(Qt::WindowModal);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        connect(alert, &QMessageBox::finished, this, [this, shown = *error] {
            m_errorAlert = nullptr;
            // A newer message that came meanwhile shows next.
            if (m_model.errorMessage() == shown)
                m_model.setErrorMessage(std::nullopt);
            else
                QMetaObject::invokeMethod(this, &FileBrowserView::present, Qt::QueuedConnection);
        });
        m_errorAlert = alert;
        alert->open();
    }
}
