#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Writes the files of a run as its devices end, on a thread of its own, while the other devices
// still stream: each into an unnamed file in one folder, written whole and synced as a saved file
// is. The run's folder is named only when the run ends; place() then gives each file its name there
// (a link, no copy), so the end does not write megabytes on the main thread. An unnamed file that
// is never placed leaves nothing behind.
//
// Where the system cannot make unnamed files, or a write fails, the file is left to the caller:
// take() gives its content back.
//
// The calls on one thread (the main thread); the writing on its own.
class RunFileWriter
{
public:
    // A file's bytes: `pieces` in order, viewing `own` and memory that `keep` holds.
    struct Content
    {
        QList<QByteArray> own;
        QList<QByteArrayView> pieces;
        std::shared_ptr<const void> keep;
    };

    // Unnamed files go into `folder` (which must exist, on the file system of the places).
    explicit RunFileWriter(QString folder);
    ~RunFileWriter();

    RunFileWriter(const RunFileWriter&) = delete;
    RunFileWriter& operator=(const RunFileWriter&) = delete;

    enum class Placed {
        placed,
        // `error` says why.
        failed,
        // take() has its content.
        notWritten
    };

    // Starts writing a file; its number for place() and take(). Its memory is let go once written.
    int write(Content content);
    // Waits for file `file`, then names it `path` (a name not taken yet).
    Placed place(int file, const QString& path, QString* error);
    // The content of a file that was not written ahead (waits for it); empty otherwise.
    Content take(int file);

private:
    struct File
    {
        Content content;
        int fd = -1;
        bool done = false;
    };
    void run();
    void waitFor(int file);

    QString m_folder;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_written;
    // Never shrinks while the writer lives: indices stay valid.
    std::vector<std::unique_ptr<File>> m_files;
    std::deque<int> m_queue;
    bool m_quit = false;
    std::thread m_thread;
};
