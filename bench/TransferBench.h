#pragma once

// What the file-transfer benchmarks (FTP client, FTP server, SFTP, the transfer queue) share: the
// random source file, the timed registration and the summary line that sets our throughput beside
// another tool's. Header only: each bench/*.cpp is a program of its own.

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace transferbench {

// `size` bytes of random data (nothing a link could compress away).
inline void writeFile(const QString& path, qint64 size)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
    for (qint64 left = size; left > 0; left -= block.size())
        file.write(block.constData(), std::min<qint64>(left, block.size()));
}

// A transfer case: wall time, `iterations` runs, shown in milliseconds.
inline benchmark::internal::Benchmark* timed(benchmark::internal::Benchmark* bench, int iterations)
{
    return bench->Iterations(iterations)->UseRealTime()->Unit(benchmark::kMillisecond);
}

// "<name> ours X MiB/s, <tool> Y MiB/s: ours/<tool> = share (goal >= goal<inside>)<after>", the name
// padded to `width`.
inline void printShare(int width, const std::string& name, const char* tool, double oursMiBs,
                       double theirMiBs, double share, const char* goal, const std::string& inside = {},
                       const std::string& after = {})
{
    std::printf("%-*s ours %7.1f MiB/s, %s %7.1f MiB/s: ours/%s = %.2f (goal >= %s%s)%s\n", width,
                name.c_str(), oursMiBs, tool, theirMiBs, tool, share, goal, inside.c_str(), after.c_str());
}

} // namespace transferbench
