/*
 * Shows the updater's current state as a dialog and turns clicks into calls on the updater. The
 * header labels are built once, while everything below them is thrown away and rebuilt at each
 * state change. Data flows one way: a button changes the updater, its signal triggers a redraw,
 * and the redraw reads the state again. The dialog keeps no update state itself, and its buttons
 * do not close it directly; whether it is shown is a flag of the updater that the sheet requests
 * follow.
 */
#include "gui/update/UpdateSheet.h"

#include "core/app/SheetRequests.h"
#include "core/update/Updater.h"
#include "gui/platform/TextLook.h"
#include "gui/window/SheetContents.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Beside the 56-point icon and its 14 points of space, within the 22 points of padding.
constexpr int headerTextWidth = UpdateSheet::sheetWidth - 44 - 56 - 14;

// The notes' backdrop: a rounded rectangle in the text colour at 6 %.
class NotesBackdrop : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.06f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, fill);
    }
};

// Buttons in a dialog are auto-default unless told otherwise, and a focused one would then take
// over Return. With that off, Return stays with the button a state marks as default.
QPushButton* makeButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

UpdateSheet::UpdateSheet(Updater& updater, QWidget* parent)
    : QDialog(parent)
    , m_updater(updater)
{
    setObjectName(QStringLiteral("updateSheet"));
    setWindowTitle(tr("Software Update"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);
    // 460 wide: every part has a fixed width, and the height follows the content.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("appIcon"));
    // An application without a window icon gets the bundled one, so the fixed 56-point space is
    // not left blank.
    QIcon appIcon = QApplication::windowIcon();
    if (appIcon.isNull())
        appIcon = QIcon(QStringLiteral(":/icons/vornhelm.svg"));
    icon->setPixmap(appIcon.pixmap(56, 56));
    icon->setFixedSize(56, 56);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("updateTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(sizedFont(font(), 20, QFont::DemiBold));
    m_title->setWordWrap(true);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("updateSubtitle"));
    // Plain text matters here: the subtitle can carry a server name or a failure message, whose
    // markup must not be interpreted.
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    QPalette secondary = m_subtitle->palette();
    secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
    m_subtitle->setPalette(secondary);
    m_title->setFixedWidth(headerTextWidth);
    m_subtitle->setFixedWidth(headerTextWidth);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addStretch(1);
    header->addLayout(texts, 1);
    column->addLayout(header);

    // Must be set before the first redraw, which inserts the state area into this column.
    m_column = column;
    connect(&m_updater, &Updater::stateChanged, this, &UpdateSheet::redraw);
    redraw();
}

// Ties the sheet to the updater's show flag. The first lambda reads the flag, the second clears
// it, and each change of the flag is passed on to the requests. The lambdas hold the updater by
// reference, so it must live as long as they can be called.
void UpdateSheet::registerSheet(SheetRequests& requests, Updater& updater)
{
    requests.setOutsideRequest(
        SheetKind::update,
        {[&updater] { return updater.showSheet(); }, [&updater] { updater.setShowSheet(false); }});
    QObject::connect(&updater, &Updater::showSheetChanged, &requests,
                     [&requests] { requests.outsideRequestChanged(SheetKind::update); });
    SheetContents::of(requests).add(SheetKind::update,
                                    [&updater](QWidget* window) { return new UpdateSheet(updater, window); });
}

// Rounds down, so 0.999 gives 99 and 100 appears only once the fraction reaches 1. Values outside
// 0 to 1 are clamped first: 1.2 gives 100.
int UpdateSheet::wholePercent(double fraction)
{
    return int(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0));
}

// Searches only the area of the current state, so a button of a replaced area is not found. The
// result is null when the state has no button of that name.
QPushButton* UpdateSheet::button(const QString& objectName) const
{
    return m_stateArea->findChild<QPushButton*>(objectName);
}

// Escape and closing the window both arrive here. The base class's version is not called, so the
// dialog does not hide itself; that is left to the updater's state.
void UpdateSheet::reject()
{
    const Updater::State& state = m_updater.state();
    // No way out while something runs; the sheet follows it to the end.
    if (std::holds_alternative<Updater::Checking>(state)
        || std::holds_alternative<Updater::Downloading>(state)
        || std::holds_alternative<Updater::Installing>(state))
        return;
    // Later on an offer; elsewhere it is OK, which leaves the state as it is.
    m_updater.later();
}

void UpdateSheet::fitNotes()
{
    if (!m_notes || !m_notesText)
        return;
    // As tall as the text at the box's width, in the font it has now; at most 160.
    m_notesText->ensurePolished();
    // The 44 is the column's left and right padding, 22 each, which leaves the same width as the
    // state area.
    const int textHeight = m_notesText->heightForWidth(sheetWidth - 44);
    // The scroll bar shows only when the text is taller than the box, so that it never narrows text
    // that would fit.
    const bool scrolls = textHeight > notesMaxHeight;
    m_notes->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The height goes on the backdrop, and the scroll area fills it through a layout without
    // margins. With the cap at 160, a text height of 90 gives 90, 10 gives 24, and 400 gives 160
    // with a scroll bar.
    m_notes->parentWidget()->setFixedHeight(scrolls ? notesMaxHeight : std::max(textHeight, 24));
}

void UpdateSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The notes were first measured while the sheet was being built; they are measured again here
    // because the font may have changed by the time it is shown.
    fitNotes();
}

void UpdateSheet::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitNotes();
}

void UpdateSheet::clearStateArea()
{
    // These point into the area about to be replaced. Clearing them first keeps fitNotes, which
    // tests for null, from touching widgets awaiting deletion.
    m_notes = nullptr;
    m_notesText = nullptr;
    m_progress = nullptr;
    m_progressLabel = nullptr;
    // A new area each time: the old one may hold the button whose click changed the state.
    auto* area = new QWidget(this);
    area->setFixedWidth(sheetWidth - 44);
    m_stateLayout = new QVBoxLayout(area);
    m_stateLayout->setContentsMargins(0, 0, 0, 0);
    m_stateLayout->setSpacing(12);
    if (m_stateArea) {
        m_column->replaceWidget(m_stateArea, area);
        // Deferred deletion waits for the event loop, so the old area is hidden at once to keep it
        // from showing beside the new one.
        m_stateArea->hide();
        m_stateArea->deleteLater();
    } else {
        m_column->addWidget(area);
    }
    m_stateArea = area;
}

// Rebuilds the sheet from the updater's state, for a step of download progress as for a change of
// kind. Each branch picks the texts and fills the state area; the shared end of the function
// applies the texts and settles the size.
void UpdateSheet::redraw()
{
    const Updater::State& state = m_updater.state();
    const QString version = m_updater.currentVersion();
    const QString server = m_updater.serverName();
    QString title;
    QString subtitle;
    // Has to come before the branches, since they and the two helpers below put their widgets into
    // the new area.
    clearStateArea();

    const auto okRow = [this] {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        QPushButton* ok = makeButton(tr("OK"), "okButton", m_stateArea);
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, &m_updater, [this] { m_updater.setShowSheet(false); });
        row->addWidget(ok);
        m_stateLayout->addLayout(row);
    };
    const auto spinner = [this] {
        auto* busy = new QProgressBar(m_stateArea);
        busy->setObjectName(QStringLiteral("busyIndicator"));
        // An empty range makes the bar a busy indicator without a known end.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(120, 8);
        m_stateLayout->addWidget(busy, 0, Qt::AlignLeft);
    };

    if (std::holds_alternative<Updater::Idle>(state)) {
        title = QStringLiteral("Vornhelm");
        okRow();
    } else if (std::holds_alternative<Updater::Checking>(state)) {
        title = tr("Checking for updates…");
        subtitle = tr("Contacting %1.").arg(server);
        spinner();
    } else if (std::holds_alternative<Updater::UpToDate>(state)) {
        title = tr("Vornhelm is up to date");
        subtitle = tr("You have the newest version, %1.").arg(version);
        okRow();
    } else if (const auto* offer = std::get_if<Updater::Available>(&state)) {
        // A copy, because the state may be replaced by the time a button is clicked; the handlers
        // capture their values from it.
        const Updater::Release release = offer->release;
        title = tr("Vornhelm %1 is available").arg(release.version);
        subtitle = tr("You have %1. Your sessions and settings are kept.").arg(version);
        // Missing and empty notes are treated alike: no box is built, and the notes pointers stay
        // null.
        if (release.notes && !release.notes->isEmpty()) {
            auto* backdrop = new NotesBackdrop(m_stateArea);
            auto* inside = new QVBoxLayout(backdrop);
            inside->setContentsMargins(0, 0, 0, 0);
            m_notes = new QScrollArea(backdrop);
            m_notes->setObjectName(QStringLiteral("releaseNotes"));
            m_notes->setFrameShape(QFrame::NoFrame);
            m_notes->setWidgetResizable(true);
            m_notes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_notes->viewport()->setAutoFillBackground(false);
            m_notes->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
            // Text from the server is shown as it is: never rich text, nothing fetched.
            m_notesText = new QLabel(*release.notes);
            m_notesText->setObjectName(QStringLiteral("releaseNotesText"));
            m_notesText->setTextFormat(Qt::PlainText);
            m_notesText->setWordWrap(true);
            m_notesText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            m_notesText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            m_notesText->setContentsMargins(10, 10, 10, 10);
            m_notesText->setAutoFillBackground(false);
            // The scroll area takes ownership of the label, which was created without a parent. It
            // also turns the label's auto-fill on, hence the reset on the next line, without which
            // the backdrop would be covered.
            m_notes->setWidget(m_notesText);
            m_notes->widget()->setAutoFillBackground(false);
            inside->addWidget(m_notes);
            m_stateLayout->addWidget(backdrop);
            fitNotes();
        }
        auto* row = new QHBoxLayout;
        QPushButton* skip = makeButton(tr("Skip This Version"), "skipButton", m_stateArea);
        connect(skip, &QPushButton::clicked, &m_updater,
                [this, version = release.version] { m_updater.skip(version); });
        row->addWidget(skip);
        row->addStretch(1);
        QPushButton* later = makeButton(tr("Later"), "laterButton", m_stateArea);
        connect(later, &QPushButton::clicked, &m_updater, [this] { m_updater.later(); });
        row->addWidget(later);
        QPushButton* install = makeButton(tr("Install and Relaunch"), "installButton", m_stateArea);
        install->setDefault(true);
        connect(install, &QPushButton::clicked, &m_updater, [this, release] { m_updater.install(release); });
        row->addWidget(install);
        m_stateLayout->addLayout(row);
    } else if (const auto* download = std::get_if<Updater::Downloading>(&state)) {
        title = tr("Downloading update");
        subtitle = tr("From %1. It’s checked before installing.").arg(server);
        const int percent = wholePercent(download->fraction);
        m_progressLabel = new QLabel(tr("Downloading… %1%").arg(percent), m_stateArea);
        m_progressLabel->setObjectName(QStringLiteral("progressLabel"));
        m_stateLayout->addWidget(m_progressLabel);
        m_progress = new QProgressBar(m_stateArea);
        m_progress->setObjectName(QStringLiteral("downloadProgress"));
        m_progress->setRange(0, 1000);
        // The bar counts in thousandths so that it moves more smoothly than the label: 0.4567
        // shows as 45% but sets the bar to 456.
        m_progress->setValue(int(std::clamp(download->fraction, 0.0, 1.0) * 1000));
        m_progress->setTextVisible(false);
        m_stateLayout->addWidget(m_progress);
    } else if (std::holds_alternative<Updater::Installing>(state)) {
        title = tr("Installing update…");
        subtitle = tr("Verifying Brakwel’s signature, then Vornhelm restarts.");
        spinner();
    } else if (const auto* failure = std::get_if<Updater::Failed>(&state)) {
        title = tr("Update didn’t finish");
        subtitle = failure->message;
        okRow();
    }
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    // A state without a subtitle, such as idle, hides the label so that no blank line is left
    // under the title.
    m_subtitle->setVisible(!subtitle.isEmpty());
    // Wrapped texts are as tall as they need at their fixed width.
    m_title->setFixedHeight(m_title->heightForWidth(headerTextWidth));
    m_subtitle->setFixedHeight(m_subtitle->heightForWidth(headerTextWidth));
    // Lays out at once, so the dialog's fixed size follows the new content without waiting for a
    // later layout event.
    m_column->activate();
}
