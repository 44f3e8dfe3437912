#pragma once

#include "core/model/Session.h"
#include "core/platform/ResourceScript.h"
#include "core/runmany/RunFileWriter.h"
#include "core/runmany/RunTranscript.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJSValue>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

class Defaults;
class ScriptSource;
class SessionLibrary;
class TabsAndWindows;
class TerminalSession;
class WaitScheduler;

// One device of a run.
struct RunOnManyRow
{
    QUuid id;
    QString name;
    QString host;
    QString status = QStringLiteral("waiting");
    int seconds = 0;
    int lines = 0;
    QString message;
    bool operator==(const RunOnManyRow&) const = default;
};

// The devices of the current or last run, as a table for the Run on Many window. Rows change in
// place (precise dataChanged); a new run replaces them with one removal and one insertion.
class RunOnManyRows : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        deviceColumn,
        hostColumn,
        statusColumn,
        timeColumn,
        linesColumn,
        messageColumn,
        columnCount_
    };

    using QAbstractTableModel::QAbstractTableModel;

    const QList<RunOnManyRow>& rows() const { return m_rows; }
    void setRows(QList<RunOnManyRow> rows);
    // Replaces the row with the same id; only its changed cells are announced.
    void update(const RunOnManyRow& row);
    std::optional<RunOnManyRow> row(const QUuid& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<RunOnManyRow> m_rows;
};

// Runs one list of commands on many saved devices: each device opens as an ordinary tab, the resource
// script "runmany" (global `VornhelmRun`, evaluated once) paces the commands through a `Device`
// object per device, and at the end the transcripts, "summary.csv" and "commands.txt" go into a new
// folder under the log folder's "Runs".
//
// Main thread only. One per application, built with its services; tests give fixture scripts and a
// manual clock. Script calls run under a time limit; one past it gives no value. Failures of a
// device show in its row; a failed results write is kept as `writeError` for the view.
class RunOnManyModel : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        Defaults& defaults;
        SessionLibrary& sessions;
        TabsAndWindows& tabs;
        const ScriptSource& scripts;
        // Device ticks and the time handed to the script.
        WaitScheduler& clock;
        std::chrono::milliseconds timeLimit = ResourceScript::defaultTimeLimit;
    };

    static constexpr qint64 tickMs = 250;
    static constexpr int connectSeconds = 25;
    // A tab that drops its connection this soon after the start is not failed yet.
    static constexpr qint64 disconnectGraceMs = 1500;
    // A device still not done this long after Stop is ended by the engine.
    static constexpr qint64 stopGraceMs = 10000;
    // How long a session that applies a network profile first may take to show its tab.
    static constexpr qint64 tabWaitMs = 25000;
    // A device whose script's tick fails (throws or runs past the time limit) this many times in a
    // row ends failed.
    static constexpr int failedTickLimit = 20;
    static constexpr int safeNameLimit = 100;
    // Warm blocks kept ready for the transcripts while a run goes on (2 MiB each).
    static constexpr int warmBlocksReady = 8;

    explicit RunOnManyModel(Services services, QObject* parent = nullptr);
    ~RunOnManyModel() override;

    // The run's script is evaluated when first needed (a JavaScript engine is costly to make at
    // start-up): here, or by isShowOnly or startRun.
    bool hasScript() { return script() != nullptr; }

    RunOnManyRows& rows() { return m_rows; }
    const RunOnManyRows& rows() const { return m_rows; }
    bool running() const { return m_running; }
    // The results folder of the last finished run; empty while a run goes on.
    QString folder() const { return m_folder; }
    // Why the last run's results could not all be written; empty when they were.
    QString writeError() const { return m_writeError; }
    // Saved sessions another feature wants ticked in the window; the window takes and empties it.
    QSet<QUuid> preselect() const { return m_preselect; }
    void setPreselect(const QSet<QUuid>& ids);
    // Commands the window puts into its command box each time it shows; they stay for later
    // windows. Only the screenshot harness sets them.
    std::optional<QString> pendingRunCommands() const { return m_pendingRunCommands; }
    void setPendingRunCommands(std::optional<QString> text) { m_pendingRunCommands = std::move(text); }
    bool stopRequested() const { return m_stopRequested; }
    // The window's Stop: no further device starts, running ones are asked to stop.
    void requestStop();
    // The window's New Run: forgets the last run's rows, folder and error (not while running).
    void clear();

    // The script's verdict that every command only shows state; false without the script or an answer.
    bool isShowOnly(const QStringList& commands);
    // Starts a run on the ticked saved sessions, in their stored order. Nothing happens without the
    // script or while a run goes on. `atOnce` below 1 counts as 1.
    void startRun(const QSet<QUuid>& picked, const QStringList& commandLines, bool pagingOff, int atOnce,
                  int timeoutSeconds, bool closeTabs);

    // A transcript's file name (without extension) from what the script or the session gives:
    // no path separators, NUL or control characters, no leading dots, at most 100 characters,
    // "device" when nothing is left.
    static QString safeFileName(const QString& name);

Q_SIGNALS:
    void runningChanged();
    void folderChanged();
    void writeErrorChanged();
    void preselectChanged();

private:
    struct Device
    {
        Session session;
        QPointer<TerminalSession> tab;
        QJSValue object;
        // What the script keeps of the device's output, outside the script's heap.
        std::shared_ptr<RunTranscript> transcript;
        // The script takes a chunk's lines held in the transcript (feedAfterLines).
        bool feedsAfterLines = false;
        QUuid tapKey;
        QDateTime started;
        quint64 timer = 0;
        // Waiting for the tab of a session that applies a network profile first.
        QSet<QUuid> tabsBefore;
        QMetaObject::Connection tabWatch;
        quint64 tabDeadline = 0;
        int failedTicks = 0;
    };
    struct Result
    {
        QString file;
        // UTF-8, in pieces; stretches are of `kept`, the device's transcript.
        QList<RunReportPiece> report;
        std::shared_ptr<const RunTranscript> kept;
        // Being written ahead: its number with m_writer (report and kept are then empty).
        int ahead = -1;
    };

    // The evaluated script, made on the first call; null when it cannot be loaded.
    ResourceScript* script();
    void startNextDevice();
    void attachTab(const QUuid& id, TerminalSession& tab);
    void stopWaitingForTab(Device& device);
    void deviceFailed(const QUuid& id, const QString& message);
    void deviceOutput(const QUuid& id, const QString& chunk);
    void scheduleTick(const QUuid& id);
    void tickDevice(const QUuid& id);
    void endDevice(const QUuid& id, std::optional<QString> forcedStatus,
                   std::optional<QString> forcedMessage = std::nullopt);
    void deviceFinished(const QUuid& id, QList<RunReportPiece> report,
                        std::shared_ptr<const RunTranscript> kept);
    void sendDeviceTexts(Device& device, const std::optional<QJSValue>& texts);
    void finishRun();
    QString scriptSafeName(const QString& name);
    // The device's transcript name in this run: equal names get " (2)", " (3)"…
    QString takeFileName(const QUuid& id, const QString& sessionName);
    double nowMs() const;
    void setRowStatus(const QUuid& id, const QString& status, std::optional<QString> message = std::nullopt);

    Services m_services;
    std::unique_ptr<ResourceScript> m_script;
    bool m_scriptTried = false;
    RunOnManyRows m_rows;
    bool m_running = false;
    QString m_folder;
    QString m_writeError;
    QSet<QUuid> m_preselect;
    std::optional<QString> m_pendingRunCommands;
    bool m_stopRequested = false;
    std::optional<QDateTime> m_stopAt;

    // The run under way.
    QList<Session> m_queue;
    QList<Result> m_results;
    int m_active = 0;
    QStringList m_commands;
    bool m_pagingOff = false;
    int m_timeout = 0;
    bool m_closeTabs = false;
    std::map<QUuid, std::unique_ptr<Device>> m_devices;
    // Memory for the transcripts of the run under way.
    std::shared_ptr<WarmBlocks> m_memory;
    // Writes each device's transcript as it ends; made for the first (null when the log folder's
    // "Runs" cannot be made then).
    std::unique_ptr<RunFileWriter> m_writer;
    bool m_writerTried = false;
    // Transcript file names taken so far in this run, by device.
    QHash<QUuid, QString> m_files;
    QSet<QString> m_takenFiles;
};
