#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QStringList>
#include <QtGlobal>

#include <memory>

// Runs QAbstractItemModelTester on a model for the guard's lifetime and collects every warning and
// failure it (or Qt) reports, so that a test can require none. One guard at a time; main thread.
class CheckedModel
{
public:
    explicit CheckedModel(QAbstractItemModel* model)
    {
        messages().clear();
        m_previous = qInstallMessageHandler(record);
        m_tester = std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~CheckedModel()
    {
        m_tester.reset();
        qInstallMessageHandler(m_previous);
    }
    CheckedModel(const CheckedModel&) = delete;
    CheckedModel& operator=(const CheckedModel&) = delete;

    // What was reported so far (debug and info lines left out).
    static QStringList& messages()
    {
        static QStringList list;
        return list;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            messages().append(message);
    }

    QtMessageHandler m_previous = nullptr;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};
