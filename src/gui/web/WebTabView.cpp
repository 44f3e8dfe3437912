/*
 * Builds the widgets of a web tab around a page view that it borrows, and keeps them in step with
 * the tab's model. User actions go to the model as direct calls; results come back through its
 * `changed` signal, on which refresh() reads the published state again. The model and the page
 * view are held weakly, since both can go before this widget does. The borrowed view is put in the
 * layout on construction and must be detached before Qt deletes this widget's children, or the
 * page would lose its view.
 */
#include "gui/web/WebTabView.h"

#include "core/session/TerminalSession.h"
#include "gui/platform/FileManager.h"
#include "gui/platform/Symbols.h"
#include "gui/web/WebPageModel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton* iconButton(const QString& name, const QString& symbol, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol));
    button->setToolTip(help);
    return button;
}

// The format is set to plain text because the text can be an engine's failure reason: markup such
// as "<b>x</b>" then shows with its tags instead of being rendered.
QLabel* message(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setText(text);
    return label;
}

} // namespace

QWidget* WebTabView::make(TerminalSession& tab, QWidget* parent)
{
    return new WebTabView(tab, parent);
}

WebTabView::WebTabView(TerminalSession& tab, QWidget* parent)
    : QWidget(parent)
    , m_model(WebPageModel::of(tab))
{
    setObjectName(QStringLiteral("webTabView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Without a model the construction ends here: the button, field and strip pointers stay null
    // and nothing is connected. refresh() tests the model before it touches them, and the
    // destructor finds no page view to give back.
    if (!m_model) {
        column->addWidget(message(QStringLiteral("This web tab has no page."), this));
        return;
    }

    auto* rowWidget = new QWidget(this);
    rowWidget->setObjectName(QStringLiteral("addressRow"));
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    m_back = iconButton(QStringLiteral("back"), QStringLiteral("chevron.left"), tr("Back"), rowWidget);
    m_forward
        = iconButton(QStringLiteral("forward"), QStringLiteral("chevron.right"), tr("Forward"), rowWidget);
    m_stopReload = iconButton(QStringLiteral("stopReload"), QStringLiteral("arrow.clockwise"), tr("Reload"),
                              rowWidget);
    m_badge = new QLabel(rowWidget);
    m_badge->setObjectName(QStringLiteral("trustBadge"));
    m_badge->setPixmap(symbolPixmap(QStringLiteral("lock.trianglebadge.exclamationmark"), 16,
                                    QColor(0xff, 0x95, 0x00), devicePixelRatioF()));
    m_badge->setToolTip(
        tr("Using a certificate you chose to trust for this address (self-signed or not from a "
           "known authority)"));
    m_address = new QLineEdit(rowWidget);
    m_address->setObjectName(QStringLiteral("address"));
    m_address->setPlaceholderText(tr("Address"));
    m_address->setClearButtonEnabled(false);
    m_openInBrowser = new QPushButton(tr("Open in Browser"), rowWidget);
    m_openInBrowser->setObjectName(QStringLiteral("openInBrowser"));
    m_openInBrowser->setFlat(true);
    row->addWidget(m_back);
    row->addWidget(m_forward);
    row->addWidget(m_stopReload);
    row->addWidget(m_badge);
    row->addWidget(m_address, 1);
    row->addWidget(m_openInBrowser);
    column->addWidget(rowWidget);

    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("javaBanner"));
    m_banner->setAutoFillBackground(true);
    auto* banner = new QHBoxLayout(m_banner);
    banner->setContentsMargins(12, 5, 12, 5);
    banner->setSpacing(8);
    auto* cup = new QLabel(m_banner);
    cup->setPixmap(symbolIcon(QStringLiteral("cup.and.saucer")).pixmap(14, 14));
    auto* opened = new QLabel(tr("Java console opened"), m_banner);
    auto* showFile = new QPushButton(tr("Show File"), m_banner);
    showFile->setObjectName(QStringLiteral("showJavaFile"));
    showFile->setFlat(true);
    showFile->setToolTip(tr("Show the Java launch file (.jnlp), e.g. to open it with another Java"));
    banner->addWidget(cup);
    banner->addWidget(opened);
    banner->addWidget(showFile);
    banner->addStretch(1);
    column->addWidget(m_banner);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_problem->setContentsMargins(12, 6, 12, 6);
    // A label paints no background of its own by default; without this the tint set in the palette
    // below would not show.
    m_problem->setAutoFillBackground(true);
    column->addWidget(m_problem);

    // Tinted strips: the accent colour for the banner, orange for the problem.
    QPalette bannerLook = m_banner->palette();
    QColor accent = palette().color(QPalette::Highlight);
    accent.setAlphaF(0.12f);
    bannerLook.setColor(QPalette::Window, accent);
    m_banner->setPalette(bannerLook);
    QPalette problemLook = m_problem->palette();
    // An alpha of 38 out of 255 is about 15 percent, close to the 12 percent of the banner's
    // accent, so the text stays readable on both strips.
    problemLook.setColor(QPalette::Window, QColor(0xff, 0x95, 0x00, 38));
    m_problem->setPalette(problemLook);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: palette(mid);"));
    column->addWidget(divider);

    QString whyNot;
    // Asked for before `changed` is connected. Whatever state this call alters is still shown,
    // because the refresh() at the end reads everything afresh.
    m_pageView = m_model->pageView(&whyNot);
    if (m_pageView) {
        // Taking the view as a child also takes it away from an older view of the same tab that
        // may still hold it. Qt hides a widget when its parent changes, hence the show() below.
        m_pageView->setParent(this);
        column->addWidget(m_pageView, 1);
        m_pageView->show();
    } else {
        column->addWidget(message(whyNot, this), 1);
    }

    // With the model as receiver, Qt drops these connections when the model is destroyed, so a
    // late click does nothing. The two lambdas below have this widget as their context and outlive
    // the model, so they test m_model themselves.
    WebPageModel* model = m_model;
    connect(m_back, &QToolButton::clicked, model, &WebPageModel::goBack);
    connect(m_forward, &QToolButton::clicked, model, &WebPageModel::goForward);
    connect(m_stopReload, &QToolButton::clicked, model, &WebPageModel::stopOrReload);
    connect(m_openInBrowser, &QPushButton::clicked, model, &WebPageModel::openInBrowser);
    connect(m_address, &QLineEdit::returnPressed, this, [this] {
        if (m_model)
            m_model->loadAddress(m_address->text());
    });
    connect(showFile, &QPushButton::clicked, this, [this] {
        if (m_model && m_model->javaFile())
            revealInFileManager({*m_model->javaFile()});
    });
    connect(model, &WebPageModel::changed, this, &WebTabView::refresh);
    // The field and m_shownAddress start out equal, so the refresh() that follows skips the
    // address and sets only the buttons, badge and strips.
    m_address->setText(m_model->address());
    m_shownAddress = m_model->address();
    refresh();
}

WebTabView::~WebTabView()
{
    // This has to happen in the destructor's body: the QWidget base destructor runs afterwards and
    // deletes the remaining children, which would include the borrowed view.
    releasePageView();
}

void WebTabView::releasePageView()
{
    // The page's view goes back to the page, unless a newer view of the tab has it already.
    if (m_pageView && m_pageView->parentWidget() == this) {
        // Without a parent the view would become a top-level window, so it is hidden first.
        m_pageView->hide();
        m_pageView->setParent(nullptr);
    }
}

// `changed` does not say what changed, so each call reads the whole published state; calling it
// again without a change has no visible effect.
void WebTabView::refresh()
{
    if (!m_model)
        return;
    m_back->setEnabled(m_model->canGoBack());
    m_forward->setEnabled(m_model->canGoForward());
    const bool loading = m_model->isLoading();
    m_stopReload->setIcon(symbolIcon(loading ? QStringLiteral("xmark") : QStringLiteral("arrow.clockwise")));
    m_stopReload->setToolTip(loading ? tr("Stop") : tr("Reload"));
    m_badge->setVisible(m_model->trustedException());
    // What the user is typing is never overwritten by a page that navigates on its own.
    if (m_model->address() != m_shownAddress) {
        // Compared with the last address seen, not with the field's text: a change of title or
        // loading state leaves a half-typed address alone even after the field lost focus. The new
        // address is recorded even when the field keeps the user's text.
        m_shownAddress = m_model->address();
        if (!m_address->hasFocus())
            m_address->setText(m_shownAddress);
    }
    m_banner->setVisible(m_model->javaFile().has_value());
    m_problem->setVisible(m_model->problem().has_value());
    // With no problem the text is cleared as well, so the hidden strip holds no old message.
    m_problem->setText(m_model->problem().value_or(QString()));
}
