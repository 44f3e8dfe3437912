#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;
class QPushButton;
class TerminalSession;
class WebPageModel;

// The content of a web tab: the address row (Back, Forward, Stop or Reload, the trust badge, the
// address field, Open in Browser), the Java banner, the problem strip, then the page. The page's
// view belongs to the engine page and is only borrowed: a view built again for the tab (after a tab
// switch) shows the same page with its history.
//
// Main thread. Made by the terminal area for the selected web tab; it reads the tab's model on
// every change and keeps nothing of its own but the text being typed.
class WebTabView : public QWidget
{
    Q_OBJECT
public:
    WebTabView(TerminalSession& tab, QWidget* parent = nullptr);
    ~WebTabView() override;

    // The view of a web tab for the terminal area.
    static QWidget* make(TerminalSession& tab, QWidget* parent);

    QLineEdit* addressField() const { return m_address; }

private:
    void refresh();
    void releasePageView();

    QPointer<WebPageModel> m_model;
    QToolButton* m_back = nullptr;
    QToolButton* m_forward = nullptr;
    QToolButton* m_stopReload = nullptr;
    QLabel* m_badge = nullptr;
    QLineEdit* m_address = nullptr;
    QPushButton* m_openInBrowser = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_problem = nullptr;
    QPointer<QWidget> m_pageView;
    QString m_shownAddress;
};
