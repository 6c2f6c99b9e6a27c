#pragma once

// Small helpers the benchmarks share: medians, percentiles, and the
// lateness of a 10 ms timer on the window thread.

#include "support/standin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTimer>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace sonivane::bench {

// The stand-in, started and with every service pointed at it; null (and a
// line on stderr) when it did not come up.
inline std::unique_ptr<test::StandIn> start_standin()
{
    auto standin = std::make_unique<test::StandIn>();
    QString error;
    if (!standin->start(error)) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(error));
        return nullptr;
    }
    standin->redirect_services();
    return standin;
}

// A write callback that drops what arrives.
inline std::size_t discard(char*, std::size_t size, std::size_t count, void*)
{
    return size * count;
}

// Runs the transfer set up on `easy` and returns how long it took, in ms.
inline double timed_perform_ms(CURL* easy)
{
    QElapsedTimer clock;
    clock.start();
    curl_easy_perform(easy);
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

inline double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    if (values.empty()) {
        return 0.0;
    }
    return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

// A 10 ms precise timer on the calling thread that records how late each
// tick came, while it runs.
class TimerLateness {
public:
    TimerLateness()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_lateness.push_back(static_cast<double>(m_since_tick.nsecsElapsed()) / 1e6 - 10.0);
            m_since_tick.restart();
        });
    }
    void start()
    {
        m_ticker.start(10);
        m_since_tick.start();
    }
    void stop() { m_ticker.stop(); }
    const std::vector<double>& lateness() const { return m_lateness; }

private:
    QTimer m_ticker;
    QElapsedTimer m_since_tick;
    std::vector<double> m_lateness;
};

// PSS in kB of process `pid`, and with `tree` of every process below it
// too, from /proc/PID/smaps_rollup.
inline long long pss_kb(const QString& pid, bool tree)
{
    long long total = 0;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (rollup.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : rollup.readAll().split('\n')) {
            if (line.startsWith("Pss:")) {
                total += line.mid(4).trimmed().split(' ').first().toLongLong();
            }
        }
    }
    if (!tree) {
        return total;
    }
    for (const QString& task :
         QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(QStringLiteral("/proc/%1/task/%2/children").arg(pid, task));
        if (children.open(QIODevice::ReadOnly)) {
            for (const QByteArray& child : children.readAll().split(' ')) {
                if (!child.trimmed().isEmpty()) {
                    total += pss_kb(QString::fromLatin1(child.trimmed()), true);
                }
            }
        }
    }
    return total;
}

// How many shared libraries process `pid` has mapped.
inline int loaded_libraries(const QString& pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QSet<QByteArray> libraries;
    if (maps.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : maps.readAll().split('\n')) {
            const qsizetype slash = line.indexOf('/');
            if (slash != -1 && line.contains(".so")) {
                libraries.insert(line.mid(slash));
            }
        }
    }
    return static_cast<int>(libraries.size());
}

// One row of the table bench/run.sh prints at the end: the figure, its
// baseline measured in the same run, their ratio and the goal.
inline void print_row(const std::string& figure, double value, double baseline, const char* unit,
                      const char* baseline_name, const char* goal, bool met)
{
    std::printf("row|%s|%.1f %s|%s %.1f %s|%.2fx|%s|%s\n", figure.c_str(), value, unit, baseline_name, baseline, unit,
                baseline > 0 ? value / baseline : 0.0, goal, met ? "met" : "NOT MET");
    std::fflush(stdout);
}

// The two rows of a transfer benchmark: its median time against the bare
// transfer's, and how late the window thread's 10 ms timer came meanwhile.
inline void print_transfer_rows(const std::string& figure, double ours, double bare, const char* bare_name,
                                double goal_ratio, const std::vector<double>& lateness)
{
    char goal[32];
    std::snprintf(goal, sizeof goal, "<= %.2fx", goal_ratio);
    print_row(figure, ours, bare, "ms", bare_name, goal, ours / bare <= goal_ratio);
    const double p99 = percentile(lateness, 0.99);
    std::printf("row|%s: timer lateness p99 (%zu ticks, max %.1f ms)|%.1f ms|-|-|< 16 ms|%s\n", figure.c_str(),
                lateness.size(), percentile(lateness, 1.0), p99, !lateness.empty() && p99 < 16 ? "met" : "NOT MET");
    std::fflush(stdout);
}

} // namespace sonivane::bench
