#pragma once

#include "core/compose/CharacterChecks.h"
#include "gui/themes/AppChrome.h"

#include <QFuture>

#include <QPointer>
#include <QWidget>

class ComposeHistoryView;
class ComposeState;
class QAbstractButton;
class ComposeTextView;
class Defaults;
class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class SheetRequests;
class TabsAndWindows;
class TerminalSession;

// The Compose panel: a header (the Compose and History tabs with their counts, where a send goes,
// clear, the three forms, keep-on-top and collapse), then either the history or the issue bar, the
// editor and the send bar (Send, the line delay, the skip switches, the keys). It holds nothing of
// its own: everything comes from the one Compose model, the tabs and the settings, and every action
// is a call into them, so panes of several windows always agree.
//
// Under a main window's terminal (docked, or the collapsible form opened) and as the whole content
// of the Compose window (`isFloating`). Main thread.
class ComposePane : public QWidget
{
    Q_OBJECT
public:
    ComposePane(ComposeState& state, Defaults& defaults, TabsAndWindows& tabs, SheetRequests& sheets,
                bool isFloating, QWidget* parent = nullptr);
    ~ComposePane() override;

    bool isFloating() const { return m_isFloating; }
    ComposeTextView* editor() const { return m_editor; }
    // Where the history list goes (the History tab's page).
    QWidget* historyPlace() const { return m_historyPlace; }
    // The history list; null until the History tab first shows.
    ComposeHistoryView* historyView() const { return m_history; }
    AppChrome chrome() const { return m_chrome; }

    // The parts, named for tests and the harness.
    QAbstractButton* composeTab() const;
    QAbstractButton* historyTab() const;
    // The counts on the two tabs (0 when none shows).
    int composeBadge() const;
    int historyBadge() const;
    QLabel* targetLabel() const { return m_target; }
    QToolButton* clearButton() const { return m_clear; }
    QToolButton* formButton(int mode) const { return m_forms[mode]; }
    QToolButton* pinButton() const { return m_pin; }
    QToolButton* collapseButton() const { return m_collapse; }
    QWidget* issueBar() const { return m_issueBar; }
    QLabel* issueLabel() const { return m_issueText; }
    QPushButton* fixAllButton() const { return m_fixAll; }
    QPushButton* sendButton() const { return m_send; }
    QToolButton* delayButton() const { return m_delay; }
    QCheckBox* skipCommentsBox() const { return m_skipComments; }
    QCheckBox* skipBlankBox() const { return m_skipBlank; }
    QLabel* hintLabel() const { return m_hint; }
    QLabel* noticeLabel() const { return m_notice; }

    // The issue bar from the text as it is now (a large text is scanned on a pool thread a moment
    // after typing rests).
    void refreshIssues();
    // The font of the active window's selected tab, a point smaller (at least 10), else 13 points.
    QFont editorFont() const;

    // The model's history count and text length changed, and the rest.
    void refresh();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class TabButton;

    QWidget* buildHeader();
    QWidget* buildIssueBar();
    QWidget* buildSendBar();
    void showIssues(const QList<CharacterChecks::Issue>& issues);
    void refreshTabs();
    void refreshTarget();
    void refreshForms();
    void refreshSendBar();
    void refreshDelay();
    void refreshChrome();
    void refreshFont();
    void watchTabs();
    void collapse();
    std::shared_ptr<TerminalSession> selectedTab() const;

    ComposeState& m_state;
    Defaults& m_defaults;
    TabsAndWindows& m_tabs;
    SheetRequests& m_sheets;
    bool m_isFloating = false;
    AppChrome m_chrome;

    QWidget* m_header = nullptr;
    TabButton* m_composeTab = nullptr;
    TabButton* m_historyTab = nullptr;
    QList<QWidget*> m_dividers;
    QLabel* m_targetIcon = nullptr;
    QLabel* m_target = nullptr;
    QToolButton* m_clear = nullptr;
    QToolButton* m_forms[3] = {};
    QToolButton* m_pin = nullptr;
    QToolButton* m_collapse = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_historyPlace = nullptr;
    ComposeHistoryView* m_history = nullptr;
    QWidget* m_issueBar = nullptr;
    QLabel* m_issueIcon = nullptr;
    QLabel* m_issueText = nullptr;
    QLabel* m_issueTail = nullptr;
    QPushButton* m_fixAll = nullptr;
    ComposeTextView* m_editor = nullptr;
    QWidget* m_sendBar = nullptr;
    QPushButton* m_send = nullptr;
    QToolButton* m_delay = nullptr;
    QCheckBox* m_skipComments = nullptr;
    QCheckBox* m_skipBlank = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_hint = nullptr;
    QTimer* m_issueTimer = nullptr;
    quint64 m_issueScan = 0;
    QFuture<void> m_issueFuture;
    QList<QMetaObject::Connection> m_tabWatch;
};
