/*
 * Builds the editing dialog around a model that it owns, and registers the factory that makes it
 * for a sheet request. Apart from Cancel, which rejects the dialog directly, the buttons only call
 * the model, and the dialog reacts to its signals: `sessionChanged` updates tabs and buttons,
 * `tabChanged` moves the tab bar and `finished` closes the dialog. Pages are built once and kept
 * in `m_pages`, so a change of protocol only puts them into the tab bar or takes them out. Saved
 * secrets are loaded at the first show, not during construction.
 */
#include "gui/editor/SessionEditor.h"

#include "core/app/ButtonBars.h"
#include "core/app/SheetRequests.h"
#include "gui/editor/AlgorithmsEditor.h"
#include "gui/editor/DisplayTab.h"
#include "gui/editor/FoldersTab.h"
#include "gui/editor/ForwardingTab.h"
#include "gui/editor/FtpTab.h"
#include "gui/editor/GeneralTab.h"
#include "gui/editor/LogonStepsTab.h"
#include "gui/editor/SshTab.h"
#include "gui/editor/TerminalTab.h"
#include "gui/platform/ClassicScrollers.h"
#include "gui/window/SheetContents.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The content of each tab that exists so far; a tab without content is not shown.
QWidget* tabContent(const QString& tab, SessionEditorModel& model, const FileChoosers& choosers,
                    QWidget* parent)
{
    if (tab == SessionEditorModel::generalTab)
        return new GeneralTab(model, parent);
    if (tab == SessionEditorModel::sshTab)
        return new SshTab(model, choosers, parent);
    if (tab == SessionEditorModel::ciphersTab)
        return new AlgorithmsEditor(model, parent);
    if (tab == SessionEditorModel::forwardingTab)
        return new ForwardingTab(model, parent);
    if (tab == SessionEditorModel::ftpTab)
        return new FtpTab(model, parent);
    if (tab == SessionEditorModel::foldersTab)
        return new FoldersTab(model, choosers, parent);
    if (tab == SessionEditorModel::logonTab)
        return new LogonStepsTab(model, parent);
    if (tab == SessionEditorModel::terminalTab)
        return new TerminalTab(model, parent);
    if (tab == SessionEditorModel::displayTab)
        return new DisplayTab(model, parent);
    // `page` passes this null on and `showTabs` then leaves the tab out, so a new tab of the model
    // stays off the bar until it has a branch above.
    return nullptr;
}

// Supplies the system clipboard only when the caller gave no `copyText`, so a caller's own
// function wins. It runs in the constructor's initialiser list because the model takes its
// services when it is built.
SessionEditorServices withClipboard(SessionEditorServices services)
{
    if (!services.copyText) {
        services.copyText = [](const QString& text) {
            QClipboard* clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(text);
        };
    }
    return services;
}

} // namespace

SessionEditor::SessionEditor(const Session& session, SessionLibrary& sessions, TabsAndWindows& tabs,
                             SessionEditorServices services, QWidget* parent)
    : QDialog(parent)
    , m_model(session, sessions, tabs, withClipboard(std::move(services)))
{
    setObjectName(QStringLiteral("sessionEditor"));
    setWindowTitle(QString());
    // The size stays the same whichever tab is in front; a page that needs more height scrolls
    // inside its own area.
    setFixedSize(640, 600);
    // Lists in the sheet keep a visible scroll bar.
    applyClassicScrollers(this, true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_tabWidget = new QTabWidget(this);
    m_tabWidget->setObjectName(QStringLiteral("editorTabs"));
    auto* tabsPlace = new QVBoxLayout;
    // The column has no margins, so the tabs bring the style's own. The bottom one is 0 because
    // the button bar below has a margin on every side.
    tabsPlace->setContentsMargins(style()->pixelMetric(QStyle::PM_LayoutLeftMargin),
                                  style()->pixelMetric(QStyle::PM_LayoutTopMargin),
                                  style()->pixelMetric(QStyle::PM_LayoutRightMargin), 0);
    tabsPlace->addWidget(m_tabWidget);
    column->addLayout(tabsPlace, 1);

    auto* bar = new QHBoxLayout;
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    bar->setContentsMargins(margin, margin, margin, margin);
    m_copy = new QPushButton(QStringLiteral("Copy ssh Command"), this);
    m_copy->setObjectName(QStringLiteral("copySSHCommandButton"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and one with the focus
    // would then take the Return key. Turning this off here and on the next three buttons leaves
    // Return to the Save & Connect button.
    m_copy->setAutoDefault(false);
    connect(m_copy, &QPushButton::clicked, &m_model, &SessionEditorModel::copySSHCommand);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_open = new QPushButton(this);
    m_open->setObjectName(QStringLiteral("openButton"));
    m_open->setAutoDefault(false);
    m_open->setToolTip(QStringLiteral(
        "Connect now without saving this session (you can save it later from the tab\u2019s menu)"));
    connect(m_open, &QPushButton::clicked, &m_model, &SessionEditorModel::openWithoutSaving);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, [this] { m_model.save(false); });
    m_saveAndOpen = new QPushButton(this);
    m_saveAndOpen->setObjectName(QStringLiteral("saveAndOpenButton"));
    m_saveAndOpen->setDefault(true);
    connect(m_saveAndOpen, &QPushButton::clicked, this, [this] { m_model.save(true); });
    bar->addWidget(m_copy);
    bar->addStretch(1);
    bar->addWidget(m_cancel);
    bar->addWidget(m_open);
    bar->addWidget(m_save);
    bar->addWidget(m_saveAndOpen);
    column->addLayout(bar);

    // The index is looked up in `m_shownTabs`, so that list must keep the same order as the tab
    // bar. The range check also covers -1, which Qt reports when no tab is left.
    connect(m_tabWidget, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0 && index < m_shownTabs.size())
            m_model.setTab(m_shownTabs[index]);
    });
    // This and the connection above do not chase each other: selecting the tab that is already
    // current emits no `currentChanged`. A model tab that is not on the bar is ignored.
    connect(&m_model, &SessionEditorModel::tabChanged, this, [this] {
        if (const qsizetype index = m_shownTabs.indexOf(m_model.tab()); index >= 0)
            m_tabWidget->setCurrentIndex(int(index));
    });
    connect(&m_model, &SessionEditorModel::sessionChanged, this, [this] {
        showTabs();
        showButtons();
    });
    // The save and open buttons do not close the dialog themselves, so it stays up for as long as
    // the model does not report that it has finished.
    connect(&m_model, &SessionEditorModel::finished, this, &QDialog::accept);
    showTabs();
    showButtons();
}

QWidget* SessionEditor::page(const QString& tab)
{
    // A page taken off the bar stays in the hash, so switching the protocol back shows the same
    // widgets again. Null is never stored, and a tab without content is tried anew on the next
    // call.
    if (QWidget* built = m_pages.value(tab))
        return built;
    // The content has no parent until `setWidget` below gives it to the scroll area. It gets
    // `m_choosers` by reference, so choosers set later still reach a tab, such as `SshTab`, that
    // keeps that reference.
    QWidget* content = tabContent(tab, m_model, m_choosers, nullptr);
    if (!content)
        return nullptr;
    // Scroll bars always show inside the sheet, the page's and those of its text areas.
    auto* scroller = new QScrollArea(m_tabWidget);
    scroller->setObjectName(tab + QStringLiteral("Page"));
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidget(content);
    // This search runs once, when the page is built; a scroll area added to the page later keeps
    // its own policy.
    for (auto* inner : content->findChildren<QAbstractScrollArea*>())
        inner->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pages.insert(tab, scroller);
    return scroller;
}

void SessionEditor::showTabs()
{
    // Asking for a page builds it, so the constructor's call already creates the pages for the
    // starting protocol, before the user visits them.
    QStringList wanted;
    for (const QString& tab : m_model.tabs()) {
        if (page(tab))
            wanted.append(tab);
    }
    // An edit that leaves the set of tabs alone ends here, and the bar is not disturbed while the
    // user types.
    if (wanted == m_shownTabs)
        return;
    // The General tab stays first and in place, so a protocol change never takes away the picker
    // that made it.
    const QSignalBlocker blocker(m_tabWidget);
    // Removes from the end, which leaves index 0 in place. Without the blocker, `currentChanged`
    // would be read against the old `m_shownTabs` and could set a wrong tab in the model.
    // `removeTab` does not delete the page, so the hash's pointers stay valid.
    while (m_tabWidget->count() > 1)
        m_tabWidget->removeTab(m_tabWidget->count() - 1);
    // The tab that was kept is found by `indexOf` and not added twice. From General, SSH, Terminal
    // to General, Terminal, the loop above leaves General and this one adds Terminal.
    for (const QString& tab : wanted) {
        QWidget* content = page(tab);
        if (m_tabWidget->indexOf(content) < 0)
            m_tabWidget->addTab(content, SessionEditorModel::tabLabel(tab));
    }
    m_shownTabs = wanted;
    // When the model's tab is no longer shown, `indexOf` gives -1 and `max` turns it into 0, the
    // first tab. Signals are still blocked, so this switch is not reported to the model.
    m_tabWidget->setCurrentIndex(std::max(0, int(m_shownTabs.indexOf(m_model.tab()))));
}

void SessionEditor::showButtons()
{
    const Session& s = m_model.session();
    const bool canSave = m_model.canSave();
    m_copy->setVisible(usesSSH(s.proto));
    // No label means that opening without saving is not offered, and the button is hidden. Where
    // it is offered, it needs `canSave` just as the two save buttons do.
    const std::optional<QString> openLabel = m_model.openLabel();
    m_open->setVisible(openLabel.has_value());
    m_open->setText(openLabel.value_or(QString()));
    m_open->setEnabled(canSave);
    m_save->setEnabled(canSave);
    // "&" would mark a mnemonic.
    m_saveAndOpen->setText(QString(m_model.saveAndOpenLabel()).replace(u'&', QStringLiteral("&&")));
    m_saveAndOpen->setEnabled(canSave);
}

void SessionEditor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog gets a show event each time it is shown again, so the flag limits the look-ups to
    // the first one.
    if (!m_shown) {
        m_shown = true;
        m_model.loadSavedPassword();
        m_model.loadHiddenSteps();
    }
}

void SessionEditor::registerSheet(SheetRequests& requests, SessionLibrary& sessions, TabsAndWindows& tabs,
                                  const ButtonBars& bars, SessionEditorServices given)
{
    // The stored function keeps references to the requests, sessions, tabs and bars, so all four
    // must live as long as it can be called. `given` is copied.
    SheetContents::of(requests).add(
        SheetKind::sessionEditor, [&requests, &sessions, &tabs, &bars, given](QWidget* window) {
            const std::optional<Session>& request = requests.editingSession();
            // The request may be gone by the time the sheet is built. The cast gives both returns
            // the same type, which the lambda needs to deduce its own.
            if (!request)
                return static_cast<SessionEditor*>(nullptr);
            // Starts from empty services and takes just three members from `given`, so `copyText`
            // is left for `withClipboard` to fill.
            SessionEditorServices services;
            services.passwordLookup = given.passwordLookup;
            services.logonStepLookup = given.logonStepLookup;
            services.algorithms = given.algorithms;
            // Passing a function means the bars are read when the model asks, not when the sheet
            // is registered.
            services.commandBars = [&bars] { return bars.bars(); };
            if (requests.canOpenWindow(QStringLiteral("settings")))
                services.editTerminalColors
                    = [&requests] { requests.openWindow(QStringLiteral("settings")); };
            return new SessionEditor(*request, sessions, tabs, std::move(services), window);
        });
}
