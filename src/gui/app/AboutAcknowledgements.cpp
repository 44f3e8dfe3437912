/*
 * Builds the acknowledgements view out of the application's resources. A JSON index lists the
 * libraries, and each entry names a text file beside it whose contents become the notice's text.
 * `notices` reads and parses these files anew on each call; the constructor calls it once, turns
 * the result into labels inside a scroll area, and keeps the text labels for `noticeTexts`.
 * `showAcknowledgementsWindow` puts one such view into a window of its own and hands back that
 * same window on later calls.
 */
#include "gui/app/AboutAcknowledgements.h"

#include "core/platform/AppVersion.h"
#include "gui/platform/TextLook.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A file that cannot be opened reads as empty text rather than as an error: without the index
// there are no notices, and without a licence file its notice stays in the list with an empty
// text.
QString readResource(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QLabel* secondaryLabel(const QString& text, double points, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Fixed to plain text because QLabel otherwise guesses the format and could read angle
    // brackets as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(sizedFont(label->font(), points));
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

// A link of our own build settings: its title, opening `url` in the browser.
QLabel* linkLabel(const QString& title, const QString& url, double points, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    // Both values are escaped because the label is rich text: an `&` in the URL or a `<` in the
    // title would be read as markup. One `arg` call fills both places in a single pass, so a
    // percent escape in the URL, such as %20, is not taken for a place marker.
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), title.toHtmlEscaped()));
    label->setOpenExternalLinks(true);
    label->setFont(sizedFont(label->font(), points));
    return label;
}

// The rounded box behind the notices: the text background, a separator-coloured edge inside it.
class NoticeBox : public QFrame
{
public:
    using QFrame::QFrame;

protected:
    // Does not call QFrame's painting, so no frame style is drawn, only this box.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // A pen one pixel wide is centred on its path. With the path half a pixel inside, the left
        // edge at 0.5 covers 0 to 1 and the line is neither cut off nor blurred over two pixels.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(box, palette().color(QPalette::Base));
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        painter.drawPath(box);
    }
};

} // namespace

QList<AboutAcknowledgements::Notice> AboutAcknowledgements::notices()
{
    QList<Notice> list;
    // Text that is not valid JSON, the empty one included, gives a null document, whose array is
    // empty, so the loop below does not run.
    const QJsonArray entries
        = QJsonDocument::fromJson(readResource(QStringLiteral(":/acknowledgements/notices.json")).toUtf8())
              .array();
    for (const QJsonValue& entry : entries) {
        const QJsonObject o = entry.toObject();
        // A key that an entry lacks gives an empty string. The order of the braces must match the
        // order of the fields in `Notice`.
        list.append(
            {o.value(u"name").toString(), o.value(u"license").toString(), o.value(u"url").toString(),
             readResource(QStringLiteral(":/acknowledgements/") + o.value(u"file").toString()).trimmed()});
    }
    return list;
}

AboutAcknowledgements::AboutAcknowledgements(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("aboutAcknowledgements"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* icon = new QLabel(this);
    QIcon appIcon = QApplication::windowIcon();
    // An application without a window icon still shows one here, from the resources.
    if (appIcon.isNull())
        appIcon = QIcon(QStringLiteral(":/icons/vornhelm.svg"));
    icon->setPixmap(appIcon.pixmap(64, 64));
    icon->setFixedSize(64, 64);
    header->addWidget(icon);
    auto* identity = new QVBoxLayout;
    identity->setSpacing(3);
    auto* name = new QLabel(QStringLiteral("Vornhelm"), this);
    name->setFont(sizedFont(name->font(), 17, QFont::DemiBold));
    identity->addWidget(name);
    m_version = secondaryLabel(appVersionText(), 13, this);
    m_version->setObjectName(QStringLiteral("versionText"));
    identity->addWidget(m_version);
    identity->addWidget(secondaryLabel(appCopyrightLine(), 10, this));
    header->addLayout(identity);
    header->addStretch(1);
    header->addWidget(linkLabel(makerWebDomain(), makerWebsiteURL().toString(), 13, this));
    column->addLayout(header);

    auto* heading = new QLabel(tr("Acknowledgements"), this);
    heading->setFont(sizedFont(heading->font(), 13, QFont::DemiBold));
    column->addWidget(heading);
    column->addWidget(secondaryLabel(tr("Vornhelm includes the following open-source software."), 10, this));

    auto* box = new NoticeBox(this);
    auto* boxLayout = new QVBoxLayout(box);
    // The margin of one pixel keeps the scroll area off the edge line that the box paints.
    boxLayout->setContentsMargins(1, 1, 1, 1);
    auto* scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, so the licence texts wrap to it; the
    // horizontal bar can therefore stay off.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* notices = new QVBoxLayout(content);
    notices->setContentsMargins(12, 12, 12, 12);
    notices->setSpacing(10);
    for (const Notice& notice : AboutAcknowledgements::notices()) {
        auto* title = new QLabel(notice.name + QStringLiteral(" — ") + notice.license, content);
        title->setTextFormat(Qt::PlainText);
        title->setFont(sizedFont(title->font(), 12, QFont::DemiBold));
        notices->addWidget(title);
        QString shownURL = notice.url;
        shownURL.remove(QRegularExpression(QStringLiteral("^[a-z]+://")));
        notices->addWidget(linkLabel(shownURL, notice.url, 10, content));
        auto* text = new QLabel(notice.text, content);
        text->setObjectName(QStringLiteral("noticeText"));
        text->setTextFormat(Qt::PlainText);
        text->setFont(monospacedFont(text->font(), 11));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setWordWrap(true);
        text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        notices->addWidget(text);
        m_noticeTexts.append(text);
        auto* divider = new QFrame(content);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Sunken);
        notices->addWidget(divider);
    }
    notices->addWidget(secondaryLabel(
        tr("Vornhelm uses the system's OpenSSH client (ssh, sftp); it is not included in Vornhelm."), 10,
        content));
    notices->addStretch(1);
    // Handed over when its layout is complete, as QScrollArea expects; the scroll area then owns
    // it.
    scroll->setWidget(content);
    boxLayout->addWidget(scroll);
    column->addWidget(box, 1);
}

QSize AboutAcknowledgements::sizeHint() const
{
    // The width comes from the layout, the height is fixed, so the number of notices does not
    // change the preferred height.
    return {QWidget::sizeHint().width(), viewHeight};
}

QWidget* showAcknowledgementsWindow()
{
    // Goes back to null if the window is ever destroyed, and the next call then builds a new one
    // instead of using a dangling pointer.
    static QPointer<QWidget> window;
    if (!window) {
        window = new QWidget;
        window->setObjectName(QStringLiteral("acknowledgements"));
        window->setWindowTitle(QObject::tr("Acknowledgements"));
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new AboutAcknowledgements(window));
        // Set before the centring, which uses the window's own rectangle: on an available area of
        // 1920 × 1080 at the origin, the centre 959, 539 less 279, 239 puts the corner at 680,
        // 300.
        window->setFixedSize(560, 480);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - window->rect().center());
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
