#pragma once

#include "core/files/browser/FileBrowserModel.h"
#include "core/waitclock/WaitScheduler.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>
#include <optional>

class Defaults;
class QLabel;
class QListView;
class QPushButton;

// The rows of a file tab's transfer queue, one per transfer, in queue order. Inserts and removals
// follow the model's own signals; a transfer's progress changes its row alone, at most once a frame:
// the first change goes out at once, the ones that follow within the frame together at its end.
// Frames are timed on the clock given (a system clock of its own when null).
class TransferListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int frameMs = 16;

    enum Role {
        transferRole = Qt::UserRole + 1,
    };
    explicit TransferListModel(FileBrowserModel& model, std::shared_ptr<WaitScheduler> clock = {},
                               QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Transfer* transferAt(int row) const;
    // Rows waiting or running.
    int activeCount() const { return m_activeCount; }
    WaitScheduler& clock() const { return *m_clock; }

Q_SIGNALS:
    // activeCount() changed; sent at once, not with the frame.
    void activeCountChanged();

private:
    void watch(int first, int count);
    int rowOf(const Transfer* transfer);
    void transferChanged(const Transfer* transfer);
    void flushChanged();

    FileBrowserModel& m_model;
    // Mirrors the model's list between its change and our signal.
    QList<std::shared_ptr<Transfer>> m_rows;
    // Where each transfer's row is; made again after rows moved.
    QHash<const Transfer*, int> m_rowOf;
    QHash<const Transfer*, bool> m_wasActive;
    int m_activeCount = 0;
    // Rows changed since the frame began, sent when it ends.
    QSet<const Transfer*> m_changed;
    std::shared_ptr<WaitScheduler> m_clock;
    ClockTimer m_frame;
};

// Texts of the strip, shared by the rows and the tests.
namespace transfertext {
// "Waiting · 1.2 MB", "300 kB of 1.2 MB · 2 MB/s", …
QString status(const Transfer& transfer);
// The count text of the header.
QString count(const QList<std::shared_ptr<Transfer>>& transfers);
QString count(qsizetype active, qsizetype total);
// Where the file goes: the local path with "~" for the home folder (or, in screenshot mode, for the
// harness's data folder), or the remote path.
QString destination(const Transfer& transfer);
QString tooltip(const Transfer& transfer);
} // namespace transfertext

// Draws one transfer row (no widget per row) and takes the clicks on its cancel or retry button.
class TransferRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TransferRowDelegate(FileBrowserModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // Where a row's action button sits.
    static QRect buttonRect(const QRect& row);

private:
    FileBrowserModel& m_model;
    // Made once: each is drawn from its SVG, and a big queue repaints rows several times per file.
    QIcon m_uploadArrow;
    QIcon m_downloadArrow;
    QIcon m_cancel;
    QIcon m_retry;
};

// The strip under the panes: the resize handle, the header with the count and Cancel All / Clear
// Finished, and the list. The list's height is the `transferQueueHeight` setting, shared by every
// file tab and followed live.
class TransferQueue : public QWidget
{
    Q_OBJECT
public:
    static constexpr double minimumHeight = 60;
    static constexpr double maximumHeight = 500;

    // The rows' frames run on `clock` (a system clock of their own when null).
    TransferQueue(FileBrowserModel& model, Defaults& defaults, QWidget* parent = nullptr,
                  std::shared_ptr<WaitScheduler> clock = {});

    static double storedHeight(const Defaults& defaults);
    QListView* list() const { return m_list; }
    QWidget* handle() const { return m_handle; }
    QLabel* countLabel() const { return m_count; }
    QPushButton* cancelAllButton() const { return m_cancelAll; }
    QPushButton* clearFinishedButton() const { return m_clearFinished; }
    TransferListModel* rows() const { return m_rows; }

private:
    void refreshHeader();
    void applyHeight();

    FileBrowserModel& m_model;
    Defaults& m_defaults;
    QWidget* m_handle = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_cancelAll = nullptr;
    QPushButton* m_clearFinished = nullptr;
    QListView* m_list = nullptr;
    TransferListModel* m_rows = nullptr;
    std::unique_ptr<ClockTimer> m_headerFrame;
    // The count changed within the frame and is not shown yet.
    bool m_headerStale = false;
};
